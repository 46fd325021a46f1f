// Our own declarations of the part of the browser control's COM interface that the editor
// uses (Windows only). No vendor header exists on our build machines, so every identifier and
// slot number here was written from the interface's published fact tables; layout_test.cpp
// holds them to those tables.
//
// Two kinds of declaration, as everywhere in this code base:
// - Objects the runtime implements (environment, controller, web view, settings, event
//   arguments) are records whose first word points to a table of functions; slot n of the
//   interface is the n-th pointer of the table. Slots we never call are padding of the right
//   size, so the slots we do call sit where the runtime put them.
// - Objects we implement for the runtime to call (the environment options and the five
//   handler interfaces) are abstract classes with virtual operations: the compiler lays their
//   tables out in declaration order, which is the interface's slot order. No virtual
//   destructor, no data members, no overloads inside one interface.
//
// Strings: every string the runtime hands out (get_Uri, TryGetWebMessageAsString) is
// allocated with CoTaskMemAlloc and belongs to the caller, who frees it with CoTaskMemFree.
// Strings passed in are borrowed for the call. The options object reverses this: its getters
// hand out CoTaskMemAlloc copies that the runtime frees.
#pragma once

#if defined(_WIN32)

#include <windows.h>
#include <unknwn.h>

#include <cstdint>

#define WV2_API __stdcall

struct ICoreWebView2Environment;
struct ICoreWebView2Controller;
struct ICoreWebView2Controller2;
struct ICoreWebView2Controller3;
struct ICoreWebView2Controller4;
struct ICoreWebView2;
struct ICoreWebView2Settings;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;

// A slot we never call. Tables keep their full length so every named slot is at its number.
typedef HRESULT(WV2_API* Wv2UnusedSlot)(void* self);

// Opaque to us: the runtime writes it in add_* calls and we never remove a registration.
struct Wv2EventToken {
  int64_t value;
};

// COREWEBVIEW2_MOVE_FOCUS_REASON
enum : int32_t { WV2_MOVE_FOCUS_PROGRAMMATIC = 0 };

// Result codes the binding and the stand-in runtime use.
enum : uint32_t {
  WV2_E_NOTIMPL = 0x80004001u,
  WV2_E_NOINTERFACE = 0x80004002u,
  WV2_E_POINTER = 0x80004003u,
  WV2_E_FAIL = 0x80004005u,
  WV2_E_OUTOFMEMORY = 0x8007000Eu,
  WV2_E_INVALIDARG = 0x80070057u,
  WV2_E_FILE_NOT_FOUND = 0x80070002u,  // no runtime installed (the error of a search that found none)
  WV2_E_NOT_SUPPORTED = 0x80070032u,   // a folder of the stable browser named as the runtime
  WV2_E_PROC_NOT_FOUND = 0x8007007Fu,  // the runtime's client DLL lacks its creation export
};

// COREWEBVIEW2_COLOR: four bytes in this order, passed by value.
struct Wv2Color {
  uint8_t a, r, g, b;
};

// Interface identifiers.
inline constexpr IID WV2_IID_IUNKNOWN = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID WV2_IID_ENVIRONMENT_OPTIONS = {
    0x2fde08a8, 0x1e9a, 0x4766, {0x8c, 0x05, 0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5}};
inline constexpr IID WV2_IID_ENVIRONMENT_COMPLETED_HANDLER = {
    0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
inline constexpr IID WV2_IID_CONTROLLER_COMPLETED_HANDLER = {
    0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
inline constexpr IID WV2_IID_WEB_MESSAGE_RECEIVED_HANDLER = {
    0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
inline constexpr IID WV2_IID_NAVIGATION_STARTING_HANDLER = {
    0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
inline constexpr IID WV2_IID_NEW_WINDOW_REQUESTED_HANDLER = {
    0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
inline constexpr IID WV2_IID_ENVIRONMENT = {
    0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
inline constexpr IID WV2_IID_CONTROLLER = {
    0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
inline constexpr IID WV2_IID_CONTROLLER2 = {
    0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};
inline constexpr IID WV2_IID_CONTROLLER3 = {
    0xf9614724, 0x5d2b, 0x41dc, {0xae, 0xf7, 0x73, 0xd6, 0x2b, 0x51, 0x54, 0x3b}};
inline constexpr IID WV2_IID_CONTROLLER4 = {
    0x97d418d5, 0xa426, 0x4e49, {0xa1, 0x51, 0xe1, 0xa1, 0x0f, 0x32, 0x7d, 0x9e}};
inline constexpr IID WV2_IID_WEBVIEW = {
    0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
inline constexpr IID WV2_IID_SETTINGS = {
    0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
inline constexpr IID WV2_IID_SETTINGS2 = {
    0xee9a0f68, 0xf46c, 0x4e32, {0xac, 0x23, 0xef, 0x8c, 0xac, 0x22, 0x4d, 0x2a}};
inline constexpr IID WV2_IID_SETTINGS3 = {
    0xfdb5ab74, 0xaf33, 0x4854, {0x84, 0xf0, 0x0a, 0x63, 0x1d, 0xeb, 0x5e, 0xba}};
inline constexpr IID WV2_IID_SETTINGS4 = {
    0xcb56846c, 0x4168, 0x4d53, {0xb0, 0x4f, 0x03, 0xb6, 0xd6, 0x79, 0x6f, 0xf2}};
inline constexpr IID WV2_IID_SETTINGS5 = {
    0x183e7052, 0x1d03, 0x43a0, {0xab, 0x99, 0x98, 0xe0, 0x43, 0xb6, 0x6b, 0x39}};
inline constexpr IID WV2_IID_SETTINGS6 = {
    0x11cb3acd, 0x9bc8, 0x43b8, {0x83, 0xbf, 0xf4, 0x07, 0x53, 0x71, 0x4f, 0x87}};
inline constexpr IID WV2_IID_WEB_MESSAGE_RECEIVED_ARGS = {
    0x0f99a40c, 0xe962, 0x4207, {0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49}};
inline constexpr IID WV2_IID_NAVIGATION_STARTING_ARGS = {
    0x5b495469, 0xe119, 0x438a, {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}};
inline constexpr IID WV2_IID_NEW_WINDOW_REQUESTED_ARGS = {
    0x34acb11c, 0xfc37, 0x4418, {0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9}};

// ---- Objects we implement (abstract classes; slot order = declaration order) ----

// Slots 3 to 10 after IUnknown.
struct ICoreWebView2EnvironmentOptions : IUnknown {
  virtual HRESULT WV2_API get_AdditionalBrowserArguments(LPWSTR* value) = 0;
  virtual HRESULT WV2_API put_AdditionalBrowserArguments(LPCWSTR value) = 0;
  virtual HRESULT WV2_API get_Language(LPWSTR* value) = 0;
  virtual HRESULT WV2_API put_Language(LPCWSTR value) = 0;
  virtual HRESULT WV2_API get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;
  virtual HRESULT WV2_API put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;
  virtual HRESULT WV2_API get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) = 0;
  virtual HRESULT WV2_API put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) = 0;
};

// Each handler interface: IUnknown, then Invoke at slot 3. Arguments are borrowed for the call.
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
  virtual HRESULT WV2_API Invoke(HRESULT error_code, ICoreWebView2Environment* environment) = 0;
};
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
  virtual HRESULT WV2_API Invoke(HRESULT error_code, ICoreWebView2Controller* controller) = 0;
};
struct ICoreWebView2WebMessageReceivedEventHandler : IUnknown {
  virtual HRESULT WV2_API Invoke(ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
};
struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
  virtual HRESULT WV2_API Invoke(ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) = 0;
};
struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
  virtual HRESULT WV2_API Invoke(ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) = 0;
};

// ---- Objects the runtime implements (records with function tables) ----

// Slots 0 to 2 of every table; Self is the record type of the interface.
#define WV2_UNKNOWN_SLOTS(Self)                                                \
  HRESULT(WV2_API* QueryInterface)(Self * self, REFIID iid, void** object); \
  ULONG(WV2_API* AddRef)(Self * self);                                      \
  ULONG(WV2_API* Release)(Self * self);

// Environment: 8 slots.
struct ICoreWebView2EnvironmentTable {
  WV2_UNKNOWN_SLOTS(ICoreWebView2Environment)
  HRESULT(WV2_API* CreateCoreWebView2Controller)(ICoreWebView2Environment* self, HWND parent,
                                                 ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler);
  Wv2UnusedSlot unused_4_to_7[4];
};
struct ICoreWebView2Environment {
  const ICoreWebView2EnvironmentTable* table;
};

// Controller: slots 3 to 25.
#define WV2_CONTROLLER_SLOTS(Self)                                              \
  Wv2UnusedSlot unused_3;                                                      \
  HRESULT(WV2_API* put_IsVisible)(Self * self, BOOL visible);                  \
  Wv2UnusedSlot unused_5;                                                      \
  HRESULT(WV2_API* put_Bounds)(Self * self, RECT bounds);                      \
  Wv2UnusedSlot unused_7_to_11[5];                                             \
  HRESULT(WV2_API* MoveFocus)(Self * self, int32_t reason);                    \
  Wv2UnusedSlot unused_13_to_23[11];                                           \
  HRESULT(WV2_API* Close)(Self * self);                                        \
  HRESULT(WV2_API* get_CoreWebView2)(Self * self, ICoreWebView2** web_view);

// Controller: 26 slots.
struct ICoreWebView2ControllerTable {
  WV2_UNKNOWN_SLOTS(ICoreWebView2Controller)
  WV2_CONTROLLER_SLOTS(ICoreWebView2Controller)
};
struct ICoreWebView2Controller {
  const ICoreWebView2ControllerTable* table;
};

// Controller2: Controller, then 26 and 27.
#define WV2_CONTROLLER2_SLOTS(Self)                                             \
  Wv2UnusedSlot unused_26;                                                     \
  HRESULT(WV2_API* put_DefaultBackgroundColor)(Self * self, Wv2Color color);

// Controller2: 28 slots.
struct ICoreWebView2Controller2Table {
  WV2_UNKNOWN_SLOTS(ICoreWebView2Controller2)
  WV2_CONTROLLER_SLOTS(ICoreWebView2Controller2)
  WV2_CONTROLLER2_SLOTS(ICoreWebView2Controller2)
};
struct ICoreWebView2Controller2 {
  const ICoreWebView2Controller2Table* table;
};

// Controller3: Controller2, then 28 to 35. The rasterization scale is the number of device
// pixels per CSS pixel when the bounds are raw pixels (bounds mode 0, the default); with
// monitor detection off, the runtime keeps the scale it was given.
#define WV2_CONTROLLER3_SLOTS(Self)                                             \
  Wv2UnusedSlot unused_28;                                                     \
  HRESULT(WV2_API* put_RasterizationScale)(Self * self, double scale);         \
  Wv2UnusedSlot unused_30;                                                     \
  HRESULT(WV2_API* put_ShouldDetectMonitorScaleChanges)(Self * self, BOOL detect); \
  Wv2UnusedSlot unused_32_to_35[4];

// Controller3: 36 slots.
struct ICoreWebView2Controller3Table {
  WV2_UNKNOWN_SLOTS(ICoreWebView2Controller3)
  WV2_CONTROLLER_SLOTS(ICoreWebView2Controller3)
  WV2_CONTROLLER2_SLOTS(ICoreWebView2Controller3)
  WV2_CONTROLLER3_SLOTS(ICoreWebView2Controller3)
};
struct ICoreWebView2Controller3 {
  const ICoreWebView2Controller3Table* table;
};

// Controller4: Controller, Controller2 (26, 27), Controller3 (28 to 35), then 36 and 37.
struct ICoreWebView2Controller4Table {
  WV2_UNKNOWN_SLOTS(ICoreWebView2Controller4)
  WV2_CONTROLLER_SLOTS(ICoreWebView2Controller4)
  WV2_CONTROLLER2_SLOTS(ICoreWebView2Controller4)
  WV2_CONTROLLER3_SLOTS(ICoreWebView2Controller4)
  Wv2UnusedSlot unused_36;
  HRESULT(WV2_API* put_AllowExternalDrop)(ICoreWebView2Controller4* self, BOOL allow);
};
struct ICoreWebView2Controller4 {
  const ICoreWebView2Controller4Table* table;
};

// The web view: 61 slots.
struct ICoreWebView2Table {
  WV2_UNKNOWN_SLOTS(ICoreWebView2)
  HRESULT(WV2_API* get_Settings)(ICoreWebView2* self, ICoreWebView2Settings** settings);
  Wv2UnusedSlot unused_4;
  HRESULT(WV2_API* Navigate)(ICoreWebView2* self, LPCWSTR uri);
  Wv2UnusedSlot unused_6;
  HRESULT(WV2_API* add_NavigationStarting)(ICoreWebView2* self, ICoreWebView2NavigationStartingEventHandler* handler,
                                           Wv2EventToken* token);
  Wv2UnusedSlot unused_8_to_32[25];
  HRESULT(WV2_API* PostWebMessageAsString)(ICoreWebView2* self, LPCWSTR text);
  HRESULT(WV2_API* add_WebMessageReceived)(ICoreWebView2* self, ICoreWebView2WebMessageReceivedEventHandler* handler,
                                           Wv2EventToken* token);
  Wv2UnusedSlot unused_35_to_43[9];
  HRESULT(WV2_API* add_NewWindowRequested)(ICoreWebView2* self, ICoreWebView2NewWindowRequestedEventHandler* handler,
                                           Wv2EventToken* token);
  Wv2UnusedSlot unused_45_to_60[16];
};
struct ICoreWebView2 {
  const ICoreWebView2Table* table;
};

// Settings: slots 3 to 20, each setter one BOOL.
#define WV2_SETTINGS_SLOTS(Self)                                                   \
  Wv2UnusedSlot unused_3;                                                         \
  HRESULT(WV2_API* put_IsScriptEnabled)(Self * self, BOOL value);                 \
  Wv2UnusedSlot unused_5_to_7[3];                                                 \
  HRESULT(WV2_API* put_AreDefaultScriptDialogsEnabled)(Self * self, BOOL value);  \
  Wv2UnusedSlot unused_9;                                                         \
  HRESULT(WV2_API* put_IsStatusBarEnabled)(Self * self, BOOL value);              \
  Wv2UnusedSlot unused_11;                                                        \
  HRESULT(WV2_API* put_AreDevToolsEnabled)(Self * self, BOOL value);              \
  Wv2UnusedSlot unused_13;                                                        \
  HRESULT(WV2_API* put_AreDefaultContextMenusEnabled)(Self * self, BOOL value);   \
  Wv2UnusedSlot unused_15;                                                        \
  HRESULT(WV2_API* put_AreHostObjectsAllowed)(Self * self, BOOL value);           \
  Wv2UnusedSlot unused_17;                                                        \
  HRESULT(WV2_API* put_IsZoomControlEnabled)(Self * self, BOOL value);            \
  Wv2UnusedSlot unused_19_to_20[2];

// Settings: 21 slots.
struct ICoreWebView2SettingsTable {
  WV2_UNKNOWN_SLOTS(ICoreWebView2Settings)
  WV2_SETTINGS_SLOTS(ICoreWebView2Settings)
};
struct ICoreWebView2Settings {
  const ICoreWebView2SettingsTable* table;
};

// Settings2 adds 21 and 22; the editor calls nothing of it.
#define WV2_SETTINGS3_SLOTS(Self)                                                   \
  Wv2UnusedSlot unused_21_to_23[3];                                                \
  HRESULT(WV2_API* put_AreBrowserAcceleratorKeysEnabled)(Self * self, BOOL value);

#define WV2_SETTINGS4_SLOTS(Self)                                           \
  Wv2UnusedSlot unused_25;                                                 \
  HRESULT(WV2_API* put_IsPasswordAutosaveEnabled)(Self * self, BOOL value); \
  Wv2UnusedSlot unused_27;                                                 \
  HRESULT(WV2_API* put_IsGeneralAutofillEnabled)(Self * self, BOOL value);

#define WV2_SETTINGS5_SLOTS(Self) \
  Wv2UnusedSlot unused_29;       \
  HRESULT(WV2_API* put_IsPinchZoomEnabled)(Self * self, BOOL value);

#define WV2_SETTINGS6_SLOTS(Self) \
  Wv2UnusedSlot unused_31;       \
  HRESULT(WV2_API* put_IsSwipeNavigationEnabled)(Self * self, BOOL value);

// Settings3: 25 slots. Settings4: 29. Settings5: 31. Settings6: 33.
struct ICoreWebView2Settings3;
struct ICoreWebView2Settings3Table {
  WV2_UNKNOWN_SLOTS(ICoreWebView2Settings3)
  WV2_SETTINGS_SLOTS(ICoreWebView2Settings3)
  WV2_SETTINGS3_SLOTS(ICoreWebView2Settings3)
};
struct ICoreWebView2Settings3 {
  const ICoreWebView2Settings3Table* table;
};

struct ICoreWebView2Settings4;
struct ICoreWebView2Settings4Table {
  WV2_UNKNOWN_SLOTS(ICoreWebView2Settings4)
  WV2_SETTINGS_SLOTS(ICoreWebView2Settings4)
  WV2_SETTINGS3_SLOTS(ICoreWebView2Settings4)
  WV2_SETTINGS4_SLOTS(ICoreWebView2Settings4)
};
struct ICoreWebView2Settings4 {
  const ICoreWebView2Settings4Table* table;
};

struct ICoreWebView2Settings5;
struct ICoreWebView2Settings5Table {
  WV2_UNKNOWN_SLOTS(ICoreWebView2Settings5)
  WV2_SETTINGS_SLOTS(ICoreWebView2Settings5)
  WV2_SETTINGS3_SLOTS(ICoreWebView2Settings5)
  WV2_SETTINGS4_SLOTS(ICoreWebView2Settings5)
  WV2_SETTINGS5_SLOTS(ICoreWebView2Settings5)
};
struct ICoreWebView2Settings5 {
  const ICoreWebView2Settings5Table* table;
};

struct ICoreWebView2Settings6;
struct ICoreWebView2Settings6Table {
  WV2_UNKNOWN_SLOTS(ICoreWebView2Settings6)
  WV2_SETTINGS_SLOTS(ICoreWebView2Settings6)
  WV2_SETTINGS3_SLOTS(ICoreWebView2Settings6)
  WV2_SETTINGS4_SLOTS(ICoreWebView2Settings6)
  WV2_SETTINGS5_SLOTS(ICoreWebView2Settings6)
  WV2_SETTINGS6_SLOTS(ICoreWebView2Settings6)
};
struct ICoreWebView2Settings6 {
  const ICoreWebView2Settings6Table* table;
};

// Web message received: 6 slots. On failure the out string is left null.
struct ICoreWebView2WebMessageReceivedEventArgsTable {
  WV2_UNKNOWN_SLOTS(ICoreWebView2WebMessageReceivedEventArgs)
  Wv2UnusedSlot unused_3_to_4[2];
  HRESULT(WV2_API* TryGetWebMessageAsString)(ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* text);
};
struct ICoreWebView2WebMessageReceivedEventArgs {
  const ICoreWebView2WebMessageReceivedEventArgsTable* table;
};

// Navigation starting: 10 slots.
struct ICoreWebView2NavigationStartingEventArgsTable {
  WV2_UNKNOWN_SLOTS(ICoreWebView2NavigationStartingEventArgs)
  HRESULT(WV2_API* get_Uri)(ICoreWebView2NavigationStartingEventArgs* self, LPWSTR* uri);
  Wv2UnusedSlot unused_4_to_7[4];
  HRESULT(WV2_API* put_Cancel)(ICoreWebView2NavigationStartingEventArgs* self, BOOL cancel);
  Wv2UnusedSlot unused_9;
};
struct ICoreWebView2NavigationStartingEventArgs {
  const ICoreWebView2NavigationStartingEventArgsTable* table;
};

// New window requested: 11 slots (put_NewWindow comes before get_NewWindow, put_Handled
// before get_Handled).
struct ICoreWebView2NewWindowRequestedEventArgsTable {
  WV2_UNKNOWN_SLOTS(ICoreWebView2NewWindowRequestedEventArgs)
  HRESULT(WV2_API* get_Uri)(ICoreWebView2NewWindowRequestedEventArgs* self, LPWSTR* uri);
  Wv2UnusedSlot unused_4_to_5[2];
  HRESULT(WV2_API* put_Handled)(ICoreWebView2NewWindowRequestedEventArgs* self, BOOL handled);
  Wv2UnusedSlot unused_7_to_10[4];
};
struct ICoreWebView2NewWindowRequestedEventArgs {
  const ICoreWebView2NewWindowRequestedEventArgsTable* table;
};

// The loader's export "CreateCoreWebView2EnvironmentWithOptions". browser_folder null means
// the installed runtime; the handler is called back later from the calling thread's message
// loop, never from inside this call.
typedef HRESULT(WV2_API* Wv2CreateEnvironmentFn)(
    LPCWSTR browser_folder, LPCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// The runtime client DLL's export "CreateWebViewEnvironmentWithOptionsInternal", which the
// loader's export calls once it has found the runtime. check_running_instance true lets a
// browser of another version already running on this user data folder take the request;
// runtime_type is 0 for an installed runtime, 1 for one in a folder an override named. The
// rest as for Wv2CreateEnvironmentFn.
typedef HRESULT(WV2_API* Wv2CreateEnvironmentInternalFn)(
    bool check_running_instance, int32_t runtime_type, LPCWSTR user_data_folder, IUnknown* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// The runtime client DLL's export "DllCanUnloadNow": S_OK when nothing it made is alive.
typedef HRESULT(WV2_API* Wv2CanUnloadNowFn)();

#endif  // _WIN32
