// Loads the LV2 plug-in from a bundle folder wherever it was unpacked, without lilv (the
// Windows build has none): reads the binary's name from the bundle's manifest.ttl, loads it,
// and runs a block of a tone through the plug-in instantiated with that bundle path. On
// Windows, with --editor, the binary's UI then opens in a host window of the check's and
// closes again, the browser runtime reached through the registry alone: the registered
// runtime's client DLL (a stand-in of the editor tests, whose path follows the option) must
// be the one loaded, and the page must get every value it asks for.
// usage: lv2_package_check <bundle folder> [--editor <runtime client DLL>]
//        (exit 0 when it works, 1 with the reason)
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#if defined(_WIN32)
#include <lv2/ui/ui.h>
#endif

#include "lv2/lv2_ports.h"
#include "package_editor.h"
#include "test_host.h"
#include "yawpa_settings.h"

namespace {

int fail(const std::string& why) {
  std::fprintf(stderr, "lv2_package_check: %s\n", why.c_str());
  return 1;
}

// The file named by "lv2:binary <...>" in the manifest, or "".
std::string manifest_binary(const std::string& bundle) {
  std::ifstream f(bundle + "/manifest.ttl", std::ios::binary);
  std::stringstream text;
  text << f.rdbuf();
  const std::string s = text.str();
  const size_t at = s.find("lv2:binary <");
  if (at == std::string::npos) return "";
  const size_t start = at + std::strlen("lv2:binary <");
  const size_t end = s.find('>', start);
  return end == std::string::npos ? "" : s.substr(start, end - start);
}

// The plug-in's binary, loaded, or null.
void* load_binary(const std::string& path) {
#if defined(_WIN32)
  return reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
#else
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
}

// An export of the binary as the function type Fn, or null.
template <typename Fn>
Fn entry_of(void* binary, const char* name) {
#if defined(_WIN32)
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(binary), name)));
#else
  return reinterpret_cast<Fn>(dlsym(binary, name));
#endif
}

using DescriptorEntry = const LV2_Descriptor* (*)(uint32_t);

#if defined(_WIN32)

using UiEntry = const LV2UI_Descriptor* (*)(uint32_t);

// The UI writes only when the page is touched, which nothing here does.
void ignore_write(LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {}

// The open UI's widget and page: "" or why they failed.
std::string page_of_ui(LV2UI_Widget widget, HWND parent, const std::string& bundle, const std::string& runtime_dll) {
  const HWND window = static_cast<HWND>(widget);
  if (!IsWindow(window) || GetAncestor(window, GA_PARENT) != parent)
    return "the UI's widget is no window in the host's";
  package_editor::Runtime runtime;
  const std::string why = package_editor::loaded_runtime(&runtime, runtime_dll);
  return why.empty() ? package_editor::page_gets_every_value(runtime, bundle + "\\index.html", PARAM_COUNT) : why;
}

// What the UI told the host's log, as the tail of a reason: the editor says there why it
// could not open.
std::string told(const LogRecord& log) {
  std::string text;
  for (const auto& message : log.messages) text += "\n  logged: " + message.second;
  return text;
}

// The binary's UI as hosts open it, in a host window: "" or why it failed.
std::string ui_works(void* binary, const std::string& bundle, const std::string& runtime_dll) {
  const UiEntry entry = entry_of<UiEntry>(binary, "lv2ui_descriptor");
  const LV2UI_Descriptor* d = entry ? entry(0) : nullptr;
  if (!d) return "the binary describes no UI";
  HWND parent = package_editor::host_window();
  if (!parent) return "no host window";
  UridTable urids;
  urid_table_init(&urids);
  LogRecord log;
  log_record_init(&log);
  LV2_Feature map = {LV2_URID__map, &urids.map};
  LV2_Feature logs = {LV2_LOG__log, &log.log};
  LV2_Feature in_parent = {LV2_UI__parent, parent};
  const LV2_Feature* features[] = {&map, &logs, &in_parent, nullptr};
  LV2UI_Widget widget = nullptr;
  LV2UI_Handle ui = d->instantiate(d, YAWPA_LV2_URI, (bundle + "\\").c_str(), ignore_write, nullptr, &widget, features);
  std::string why = ui ? page_of_ui(widget, parent, bundle, runtime_dll)
                       : "the UI did not open in the host's window" + told(log);
  if (ui) d->cleanup(ui);
  DestroyWindow(parent);
  // What the UI opened must be gone with it.
  if (why.empty() && !package_editor::released(runtime_dll)) why = "the closed UI kept the runtime loaded";
  return why;
}

#endif  // _WIN32

}  // namespace

int main(int argc, char** argv) {
  const char* runtime_dll = package_editor::editor_argument(argc, argv);
  if (!runtime_dll) {
    std::fprintf(stderr, "usage: lv2_package_check <bundle folder> [--editor <runtime client DLL> (Windows)]\n");
    return 2;
  }
  const std::string bundle = argv[1];
  const std::string binary = manifest_binary(bundle);
  if (binary.empty()) return fail("no lv2:binary in " + bundle + "/manifest.ttl");
  void* module = load_binary(bundle + "/" + binary);
  const DescriptorEntry entry = module ? entry_of<DescriptorEntry>(module, "lv2_descriptor") : nullptr;
  if (!entry) return fail("cannot load " + bundle + "/" + binary);
  const LV2_Descriptor* d = entry(0);
  if (!d || std::strcmp(d->URI, YAWPA_LV2_URI) != 0) return fail("the binary does not describe the plug-in");

  UridTable urids;
  urid_table_init(&urids);
  LV2_Feature map = {LV2_URID__map, &urids.map};
  const LV2_Feature* features[] = {&map, nullptr};
  LV2_Handle h = d->instantiate(d, 48000, (bundle + "/").c_str(), features);
  if (!h) return fail("instantiate refused");
  float controls[LV2_PORT_COUNT] = {};
  for (uint32_t p = 0; p < PARAM_INPUT_COUNT; ++p) controls[LV2_PORT_FIRST_INPUT + p] = lv2_port_rows[p].def;
  controls[LV2_PORT_ENABLED] = 1;
  std::vector<float> in(512), out(512);
  for (size_t i = 0; i < in.size(); ++i) in[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
  d->connect_port(h, LV2_PORT_AUDIO_IN, in.data());
  d->connect_port(h, LV2_PORT_AUDIO_OUT, out.data());
  for (uint32_t port = LV2_PORT_FIRST_INPUT; port < LV2_PORT_COUNT; ++port) d->connect_port(h, port, &controls[port]);
  d->activate(h);
  d->run(h, 512);
  if (d->deactivate) d->deactivate(h);  // optional in LV2
  d->cleanup(h);
  bool differs = false;
  for (size_t i = 0; i < in.size(); ++i) {
    if (!std::isfinite(out[i])) return fail("the block holds a sample that is not finite");
    differs = differs || out[i] != in[i];
  }
  if (!differs) return fail("the block came out unfiltered");
#if defined(_WIN32)
  if (runtime_dll[0] != '\0') {
    const std::string why = ui_works(module, bundle, runtime_dll);
    if (!why.empty()) return fail(why);
    std::printf("lv2_package_check: the UI opened with the page through the registered runtime %s\n", runtime_dll);
  }
#endif
  std::printf("lv2_package_check: %s works\n", bundle.c_str());
  return 0;
}
