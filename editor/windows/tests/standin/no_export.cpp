// A module named WebView2Loader.dll that lacks the loader's export: the editor must refuse it
// and leave nothing behind.
#include <windows.h>

extern "C" __declspec(dllexport) int WINAPI standin_without_export() { return 0; }
