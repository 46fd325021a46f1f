// Our browser-control declarations against the interface's published fact tables: every
// identifier, every slot the editor calls, every table's length, and the slot order of the
// classes we implement for the runtime. The expected values are copied from those tables, not
// derived from our headers: a wrong number here means the runtime calls the wrong function.
#include <gtest/gtest.h>

#include <objbase.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "editor/windows/wv2_binding.h"

namespace {

// "4d00c0d1-9434-4eb6-8078-8697a560334f" as a COM GUID's memory image.
IID iid_from_text(const char* text) {
  unsigned long d1;
  unsigned d2, d3, b[8];
  EXPECT_EQ(11, sscanf(text, "%8lx-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x", &d1, &d2, &d3, &b[0], &b[1], &b[2], &b[3],
                       &b[4], &b[5], &b[6], &b[7]))
      << text;
  IID iid{};
  iid.Data1 = d1;
  iid.Data2 = static_cast<unsigned short>(d2);
  iid.Data3 = static_cast<unsigned short>(d3);
  for (int i = 0; i < 8; ++i) iid.Data4[i] = static_cast<unsigned char>(b[i]);
  return iid;
}

TEST(WebView2Layout, InterfaceIdsAreThePublishedOnes) {
  struct {
    const IID* ours;
    const char* published;
  } cases[] = {
      {&WV2_IID_IUNKNOWN, "00000000-0000-0000-c000-000000000046"},
      {&WV2_IID_ENVIRONMENT_OPTIONS, "2fde08a8-1e9a-4766-8c05-95a9ceb9d1c5"},
      {&WV2_IID_ENVIRONMENT_COMPLETED_HANDLER, "4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d"},
      {&WV2_IID_CONTROLLER_COMPLETED_HANDLER, "6c4819f3-c9b7-4260-8127-c9f5bde7f68c"},
      {&WV2_IID_WEB_MESSAGE_RECEIVED_HANDLER, "57213f19-00e6-49fa-8e07-898ea01ecbd2"},
      {&WV2_IID_NAVIGATION_STARTING_HANDLER, "9adbe429-f36d-432b-9ddc-f8881fbd76e3"},
      {&WV2_IID_NEW_WINDOW_REQUESTED_HANDLER, "d4c185fe-c81c-4989-97af-2d3fa7ab5651"},
      {&WV2_IID_ENVIRONMENT, "b96d755e-0319-4e92-a296-23436f46a1fc"},
      {&WV2_IID_CONTROLLER, "4d00c0d1-9434-4eb6-8078-8697a560334f"},
      {&WV2_IID_CONTROLLER2, "c979903e-d4ca-4228-92eb-47ee3fa96eab"},
      {&WV2_IID_CONTROLLER3, "f9614724-5d2b-41dc-aef7-73d62b51543b"},
      {&WV2_IID_CONTROLLER4, "97d418d5-a426-4e49-a151-e1a10f327d9e"},
      {&WV2_IID_WEBVIEW, "76eceacb-0462-4d94-ac83-423a6793775e"},
      {&WV2_IID_SETTINGS, "e562e4f0-d7fa-43ac-8d71-c05150499f00"},
      {&WV2_IID_SETTINGS2, "ee9a0f68-f46c-4e32-ac23-ef8cac224d2a"},
      {&WV2_IID_SETTINGS3, "fdb5ab74-af33-4854-84f0-0a631deb5eba"},
      {&WV2_IID_SETTINGS4, "cb56846c-4168-4d53-b04f-03b6d6796ff2"},
      {&WV2_IID_SETTINGS5, "183e7052-1d03-43a0-ab99-98e043b66b39"},
      {&WV2_IID_SETTINGS6, "11cb3acd-9bc8-43b8-83bf-f40753714f87"},
      {&WV2_IID_WEB_MESSAGE_RECEIVED_ARGS, "0f99a40c-e962-4207-9e92-e3d542eff849"},
      {&WV2_IID_NAVIGATION_STARTING_ARGS, "5b495469-e119-438a-9b18-7604f25f2e49"},
      {&WV2_IID_NEW_WINDOW_REQUESTED_ARGS, "34acb11c-fc37-4418-9132-f9c21d1eafb9"},
  };
  for (const auto& c : cases) EXPECT_TRUE(*c.ours == iid_from_text(c.published)) << c.published;
}

#define SLOT(Table, member) (offsetof(Table, member) / sizeof(void*))

TEST(WebView2Layout, RuntimeTablesPutEachCalledSlotAtItsNumber) {
  struct {
    const char* name;
    size_t ours;
    size_t published;
  } cases[] = {
      {"Environment.QueryInterface", SLOT(ICoreWebView2EnvironmentTable, QueryInterface), 0},
      {"Environment.Release", SLOT(ICoreWebView2EnvironmentTable, Release), 2},
      {"Environment.CreateCoreWebView2Controller", SLOT(ICoreWebView2EnvironmentTable, CreateCoreWebView2Controller), 3},
      {"Controller.put_IsVisible", SLOT(ICoreWebView2ControllerTable, put_IsVisible), 4},
      {"Controller.put_Bounds", SLOT(ICoreWebView2ControllerTable, put_Bounds), 6},
      {"Controller.MoveFocus", SLOT(ICoreWebView2ControllerTable, MoveFocus), 12},
      {"Controller.Close", SLOT(ICoreWebView2ControllerTable, Close), 24},
      {"Controller.get_CoreWebView2", SLOT(ICoreWebView2ControllerTable, get_CoreWebView2), 25},
      {"Controller2.put_DefaultBackgroundColor", SLOT(ICoreWebView2Controller2Table, put_DefaultBackgroundColor), 27},
      {"Controller3.put_RasterizationScale", SLOT(ICoreWebView2Controller3Table, put_RasterizationScale), 29},
      {"Controller3.put_ShouldDetectMonitorScaleChanges",
       SLOT(ICoreWebView2Controller3Table, put_ShouldDetectMonitorScaleChanges), 31},
      {"Controller4.put_Bounds", SLOT(ICoreWebView2Controller4Table, put_Bounds), 6},
      {"Controller4.put_RasterizationScale", SLOT(ICoreWebView2Controller4Table, put_RasterizationScale), 29},
      {"Controller4.put_DefaultBackgroundColor", SLOT(ICoreWebView2Controller4Table, put_DefaultBackgroundColor), 27},
      {"Controller4.Close", SLOT(ICoreWebView2Controller4Table, Close), 24},
      {"Controller4.put_AllowExternalDrop", SLOT(ICoreWebView2Controller4Table, put_AllowExternalDrop), 37},
      {"WebView.get_Settings", SLOT(ICoreWebView2Table, get_Settings), 3},
      {"WebView.Navigate", SLOT(ICoreWebView2Table, Navigate), 5},
      {"WebView.add_NavigationStarting", SLOT(ICoreWebView2Table, add_NavigationStarting), 7},
      {"WebView.PostWebMessageAsString", SLOT(ICoreWebView2Table, PostWebMessageAsString), 33},
      {"WebView.add_WebMessageReceived", SLOT(ICoreWebView2Table, add_WebMessageReceived), 34},
      {"WebView.add_NewWindowRequested", SLOT(ICoreWebView2Table, add_NewWindowRequested), 44},
      {"Settings.put_IsScriptEnabled", SLOT(ICoreWebView2SettingsTable, put_IsScriptEnabled), 4},
      {"Settings.put_AreDefaultScriptDialogsEnabled", SLOT(ICoreWebView2SettingsTable, put_AreDefaultScriptDialogsEnabled), 8},
      {"Settings.put_IsStatusBarEnabled", SLOT(ICoreWebView2SettingsTable, put_IsStatusBarEnabled), 10},
      {"Settings.put_AreDevToolsEnabled", SLOT(ICoreWebView2SettingsTable, put_AreDevToolsEnabled), 12},
      {"Settings.put_AreDefaultContextMenusEnabled", SLOT(ICoreWebView2SettingsTable, put_AreDefaultContextMenusEnabled), 14},
      {"Settings.put_AreHostObjectsAllowed", SLOT(ICoreWebView2SettingsTable, put_AreHostObjectsAllowed), 16},
      {"Settings.put_IsZoomControlEnabled", SLOT(ICoreWebView2SettingsTable, put_IsZoomControlEnabled), 18},
      {"Settings3.put_AreBrowserAcceleratorKeysEnabled", SLOT(ICoreWebView2Settings3Table, put_AreBrowserAcceleratorKeysEnabled), 24},
      {"Settings4.put_IsPasswordAutosaveEnabled", SLOT(ICoreWebView2Settings4Table, put_IsPasswordAutosaveEnabled), 26},
      {"Settings4.put_IsGeneralAutofillEnabled", SLOT(ICoreWebView2Settings4Table, put_IsGeneralAutofillEnabled), 28},
      {"Settings5.put_IsPinchZoomEnabled", SLOT(ICoreWebView2Settings5Table, put_IsPinchZoomEnabled), 30},
      {"Settings6.put_IsSwipeNavigationEnabled", SLOT(ICoreWebView2Settings6Table, put_IsSwipeNavigationEnabled), 32},
      {"Settings6.put_IsZoomControlEnabled", SLOT(ICoreWebView2Settings6Table, put_IsZoomControlEnabled), 18},
      {"WebMessageReceivedEventArgs.TryGetWebMessageAsString",
       SLOT(ICoreWebView2WebMessageReceivedEventArgsTable, TryGetWebMessageAsString), 5},
      {"NavigationStartingEventArgs.get_Uri", SLOT(ICoreWebView2NavigationStartingEventArgsTable, get_Uri), 3},
      {"NavigationStartingEventArgs.put_Cancel", SLOT(ICoreWebView2NavigationStartingEventArgsTable, put_Cancel), 8},
      {"NewWindowRequestedEventArgs.get_Uri", SLOT(ICoreWebView2NewWindowRequestedEventArgsTable, get_Uri), 3},
      {"NewWindowRequestedEventArgs.put_Handled", SLOT(ICoreWebView2NewWindowRequestedEventArgsTable, put_Handled), 6},
  };
  for (const auto& c : cases) EXPECT_EQ(c.published, c.ours) << c.name;
}

TEST(WebView2Layout, RuntimeTablesHaveThePublishedLengths) {
  struct {
    const char* name;
    size_t ours;
    size_t published;
  } cases[] = {
      {"Environment", sizeof(ICoreWebView2EnvironmentTable), 8},
      {"Controller", sizeof(ICoreWebView2ControllerTable), 26},
      {"Controller2", sizeof(ICoreWebView2Controller2Table), 28},
      {"Controller3", sizeof(ICoreWebView2Controller3Table), 36},
      {"Controller4", sizeof(ICoreWebView2Controller4Table), 38},
      {"ICoreWebView2", sizeof(ICoreWebView2Table), 61},
      {"Settings", sizeof(ICoreWebView2SettingsTable), 21},
      {"Settings3", sizeof(ICoreWebView2Settings3Table), 25},
      {"Settings4", sizeof(ICoreWebView2Settings4Table), 29},
      {"Settings5", sizeof(ICoreWebView2Settings5Table), 31},
      {"Settings6", sizeof(ICoreWebView2Settings6Table), 33},
      {"WebMessageReceivedEventArgs", sizeof(ICoreWebView2WebMessageReceivedEventArgsTable), 6},
      {"NavigationStartingEventArgs", sizeof(ICoreWebView2NavigationStartingEventArgsTable), 10},
      {"NewWindowRequestedEventArgs", sizeof(ICoreWebView2NewWindowRequestedEventArgsTable), 11},
  };
  for (const auto& c : cases) EXPECT_EQ(c.published * sizeof(void*), c.ours) << c.name;
  EXPECT_EQ(8u, sizeof(Wv2EventToken));
  EXPECT_EQ(16u, sizeof(RECT));
  // COREWEBVIEW2_COLOR: four bytes, alpha first, then red, green and blue.
  EXPECT_EQ(4u, sizeof(Wv2Color));
  EXPECT_EQ(0u, offsetof(Wv2Color, a));
  EXPECT_EQ(1u, offsetof(Wv2Color, r));
  EXPECT_EQ(3u, offsetof(Wv2Color, b));
}

// ---- the classes we implement: called through raw slots, as the runtime calls them ----------

typedef HRESULT(WV2_API* StringOut)(void*, LPWSTR*);
typedef HRESULT(WV2_API* StringIn)(void*, LPCWSTR);
typedef HRESULT(WV2_API* BoolOut)(void*, BOOL*);
typedef HRESULT(WV2_API* BoolIn)(void*, BOOL);
typedef HRESULT(WV2_API* Query)(void*, REFIID, void**);
typedef ULONG(WV2_API* Count)(void*);

void* slot(void* object, size_t n) { return (*static_cast<void***>(object))[n]; }

template <typename Fn>
Fn as(void* object, size_t n) {
  return reinterpret_cast<Fn>(slot(object, n));
}

TEST(WebView2Layout, OptionsAnswerEachSlotWithItsOwnStringAndHandOutCopies) {
  auto* options = new WV2EnvironmentOptions();
  void* face = static_cast<ICoreWebView2EnvironmentOptions*>(options);
  // Slots 3/4 arguments, 5/6 language, 7/8 target version: put through one, get through the
  // other, each a copy the reader frees.
  struct {
    size_t get, put;
    const wchar_t* value;
  } strings[] = {{3, 4, L"--allow-file-access-from-files"}, {5, 6, L"de-CH"}, {7, 8, L"131.0.2903.40"}};
  for (const auto& s : strings) {
    EXPECT_EQ(S_OK, as<StringIn>(face, s.put)(face, s.value)) << s.put;
  }
  for (const auto& s : strings) {
    LPWSTR first = nullptr, second = nullptr;
    ASSERT_EQ(S_OK, as<StringOut>(face, s.get)(face, &first)) << s.get;
    ASSERT_EQ(S_OK, as<StringOut>(face, s.get)(face, &second));
    ASSERT_NE(nullptr, first);
    EXPECT_STREQ(s.value, first) << s.get;
    EXPECT_NE(first, second) << "every get hands out its own copy";
    CoTaskMemFree(first);
    CoTaskMemFree(second);
    EXPECT_EQ(HRESULT(WV2_E_POINTER), as<StringOut>(face, s.get)(face, nullptr));
  }
  // A null put clears; the getter then answers null with S_OK.
  EXPECT_EQ(S_OK, as<StringIn>(face, 6)(face, nullptr));
  LPWSTR cleared = reinterpret_cast<LPWSTR>(1);
  EXPECT_EQ(S_OK, as<StringOut>(face, 5)(face, &cleared));
  EXPECT_EQ(nullptr, cleared);
  // Slots 9/10: the single sign-on flag.
  BOOL allow = 7;
  EXPECT_EQ(S_OK, as<BoolOut>(face, 9)(face, &allow));
  EXPECT_EQ(FALSE, allow);
  EXPECT_EQ(S_OK, as<BoolIn>(face, 10)(face, TRUE));
  EXPECT_EQ(S_OK, as<BoolOut>(face, 9)(face, &allow));
  EXPECT_EQ(TRUE, allow);
  EXPECT_EQ(HRESULT(WV2_E_POINTER), as<BoolOut>(face, 9)(face, nullptr));
  EXPECT_EQ(0u, as<Count>(face, 2)(face));  // the last release destroys
}

TEST(WebView2Layout, OptionsStartWithTheTargetVersionAndAnswerIUnknown) {
  auto* options = new WV2EnvironmentOptions();
  LPWSTR version = nullptr;
  EXPECT_EQ(S_OK, options->get_TargetCompatibleBrowserVersion(&version));
  EXPECT_STREQ(L"131.0.2903.40", version);
  CoTaskMemFree(version);
  LPWSTR arguments = reinterpret_cast<LPWSTR>(1);
  EXPECT_EQ(S_OK, options->get_AdditionalBrowserArguments(&arguments));
  EXPECT_EQ(nullptr, arguments);

  void* face = static_cast<ICoreWebView2EnvironmentOptions*>(options);
  void *as_unknown = nullptr, *again = nullptr, *as_options = nullptr, *other = reinterpret_cast<void*>(1);
  EXPECT_EQ(S_OK, as<Query>(face, 0)(face, WV2_IID_IUNKNOWN, &as_unknown));
  EXPECT_EQ(S_OK, as<Query>(face, 0)(face, WV2_IID_IUNKNOWN, &again));
  EXPECT_EQ(S_OK, as<Query>(face, 0)(face, WV2_IID_ENVIRONMENT_OPTIONS, &as_options));
  EXPECT_EQ(as_unknown, again);
  EXPECT_EQ(face, as_options);
  EXPECT_EQ(HRESULT(WV2_E_NOINTERFACE), as<Query>(face, 0)(face, WV2_IID_CONTROLLER, &other));
  EXPECT_EQ(nullptr, other);
  EXPECT_EQ(HRESULT(WV2_E_POINTER), as<Query>(face, 0)(face, WV2_IID_IUNKNOWN, nullptr));
  ULONG references = as<Count>(face, 1)(face);
  EXPECT_EQ(5u, references);  // 1 + three answers + this one
  for (ULONG i = 1; i < references; ++i) as<Count>(face, 2)(face);
  EXPECT_EQ(0u, as<Count>(face, 2)(face));
}

// Each of the handler's five interface pointers answers all five IIDs and IUnknown; IUnknown
// is one pointer whichever face is asked, so the runtime can compare identities.
TEST(WebView2Layout, HandlerFacesAnswerEveryHandlerInterfaceAndOneIUnknown) {
  auto* handler = new WV2Handler(nullptr, L"C:\\page\\index.html");
  void* faces[5] = {
      static_cast<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*>(handler),
      static_cast<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*>(handler),
      static_cast<ICoreWebView2WebMessageReceivedEventHandler*>(handler),
      static_cast<ICoreWebView2NavigationStartingEventHandler*>(handler),
      static_cast<ICoreWebView2NewWindowRequestedEventHandler*>(handler),
  };
  const IID* iids[5] = {&WV2_IID_ENVIRONMENT_COMPLETED_HANDLER, &WV2_IID_CONTROLLER_COMPLETED_HANDLER,
                        &WV2_IID_WEB_MESSAGE_RECEIVED_HANDLER, &WV2_IID_NAVIGATION_STARTING_HANDLER,
                        &WV2_IID_NEW_WINDOW_REQUESTED_HANDLER};
  void* identity = nullptr;
  ASSERT_EQ(S_OK, as<Query>(faces[0], 0)(faces[0], WV2_IID_IUNKNOWN, &identity));
  int answers = 1;
  for (void* face : faces) {
    for (int i = 0; i < 5; ++i) {
      void* got = nullptr;
      EXPECT_EQ(S_OK, as<Query>(face, 0)(face, *iids[i], &got));
      EXPECT_EQ(faces[i], got) << "interface " << i;
      ++answers;
    }
    void* unknown = nullptr;
    EXPECT_EQ(S_OK, as<Query>(face, 0)(face, WV2_IID_IUNKNOWN, &unknown));
    EXPECT_EQ(identity, unknown);
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(HRESULT(WV2_E_NOINTERFACE), as<Query>(face, 0)(face, WV2_IID_ENVIRONMENT_OPTIONS, &none));
    EXPECT_EQ(nullptr, none);
    ++answers;
  }
  // Every face shares the one count: AddRef through the last face sees every answer.
  ULONG references = as<Count>(faces[4], 1)(faces[4]);
  EXPECT_EQ(ULONG(answers + 2), references);
  for (ULONG i = 1; i < references; ++i) as<Count>(faces[i % 5], 2)(faces[i % 5]);
  EXPECT_EQ(0u, as<Count>(faces[2], 2)(faces[2]));
}

// Invoke sits at slot 3 of every handler face and reaches the matching operation: a null
// argument is refused by each event operation with E_POINTER before it touches the editor.
TEST(WebView2Layout, HandlerInvokeIsSlotThreeOfEachEventFace) {
  auto* handler = new WV2Handler(nullptr, L"C:\\page\\index.html");
  typedef HRESULT(WV2_API * EventInvoke)(void*, void*, void*);
  void* events[3] = {static_cast<ICoreWebView2WebMessageReceivedEventHandler*>(handler),
                     static_cast<ICoreWebView2NavigationStartingEventHandler*>(handler),
                     static_cast<ICoreWebView2NewWindowRequestedEventHandler*>(handler)};
  for (void* face : events) EXPECT_EQ(HRESULT(WV2_E_POINTER), as<EventInvoke>(face, 3)(face, nullptr, nullptr));
  EXPECT_EQ(0u, handler->Release());
}

}  // namespace
