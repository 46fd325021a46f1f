// One user preset across both formats' editors, as a user in two hosts would see it: the VST3
// module's view and the LV2 binary's UI, both installed with the stand-in browser runtime
// beside them and open at once in windows of this thread, the stand-ins playing their pages.
// A preset the VST3 page saves is in the LV2 page's list with exactly its values; deleted
// through the LV2 page, it is gone from the VST3 page's list. The test thread is both hosts'
// UI thread and serves its messages while it waits. [test code; host UI thread]
//
// The store writes into the user's Documents folder, which in Wine's prefix is a link to the
// Unix home: for the test's life the folder is a fresh one of the build tree's instead.
#include <gtest/gtest.h>

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include "dsp/params.h"
#include "editor/windows/tests/standin/standin_client.h"
#include "host.h"
#include "test_host.h"
#include "vst3/vst3_view.h"
#include "yawpa_settings.h"

namespace {

using namespace standin_client;

// Where the shell keeps the user's folders: the form it reads, and the expanded one it writes
// back after each lookup.
const wchar_t* const kShellFolderKeys[] = {L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                                          L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"};

std::wstring wide(const std::string& utf8) {
  std::wstring w(utf8.size() + 1, L'\0');
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &w[0], int(w.size()));
  w.resize(n > 0 ? size_t(n - 1) : 0);
  return w;
}

std::wstring documents_now() {
  wchar_t* path = nullptr;
  std::wstring s;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path)) && path) s = path;
  CoTaskMemFree(path);
  return s;
}

// The user's Documents folder pointed at folder for as long as this lives, and both its
// registry values put back as they were after (the unexpanded form too): the shell reads the
// value anew at each call.
struct DocumentsRedirect {
  struct Saved {
    bool had = false;
    DWORD type = REG_SZ;
    std::wstring value;
  } saved[2];
  bool redirected = false;

  bool point_at(const std::wstring& folder) {
    for (int k = 0; k < 2; ++k) {
      wchar_t value[1024];
      DWORD size = sizeof value;
      saved[k].had = RegGetValueW(HKEY_CURRENT_USER, kShellFolderKeys[k], L"Personal",
                                  RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &saved[k].type, value,
                                  &size) == ERROR_SUCCESS;
      if (saved[k].had) saved[k].value = value;
    }
    redirected = true;
    return RegSetKeyValueW(HKEY_CURRENT_USER, kShellFolderKeys[0], L"Personal", REG_EXPAND_SZ, folder.c_str(),
                           DWORD((folder.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  }
  ~DocumentsRedirect() {
    if (!redirected) return;
    for (int k = 0; k < 2; ++k) {
      const Saved& s = saved[k];
      if (s.had) {
        RegSetKeyValueW(HKEY_CURRENT_USER, kShellFolderKeys[k], L"Personal", s.type, s.value.c_str(),
                        DWORD((s.value.size() + 1) * sizeof(wchar_t)));
      } else {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kShellFolderKeys[k], L"Personal");
      }
    }
  }
};

// The values object of the save, each input but bypass at the end of its range away from its
// default, and the same object as the store lists it (shortest float form).
struct Values {
  std::string request, listed;
};
Values preset_values() {
  Values v{"{", "{"};
  for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i) {
    if (i == PARAM_BYPASS) continue;
    const ParamRange* r = param_range(i);
    const double x = (i % 2 == 0) == (r->def != r->min) ? r->min : r->max;
    char number[64];
    std::snprintf(number, sizeof number, "%.17g", x);
    char shortest[32];
    const std::to_chars_result end = std::to_chars(shortest, shortest + sizeof shortest, float(x));
    const char* comma = v.request.size() > 1 ? ", " : "";
    v.request += std::string(comma) + "\"" + param_state_keys[i] + "\": " + number;
    v.listed += std::string(comma) + "\"" + param_state_keys[i] + "\": " + std::string(shortest, end.ptr);
  }
  v.request += "}";
  v.listed += "}";
  return v;
}

// The text of the last preset reply the page of runtime's web view 0 was sent.
std::string last_reply(const Runtime& r) {
  const std::string log = r.log();
  const size_t at = log.rfind("post 0 p ");
  if (at == std::string::npos) return "";
  const size_t from = at + strlen("post 0 p ");
  return log.substr(from, log.find('\n', from) - from);
}

// Sends a preset request from the page and waits for the reply that follows it.
std::string ask(Runtime* r, const std::string& request) {
  const int32_t before = r->count("post 0 p ");
  if (!r->send(0, "p " + request)) return "(the page's request was not handled)";
  if (!pump_until([&] { return r->count("post 0 p ") > before; })) return "(no reply)\n" + r->log();
  return last_reply(*r);
}

void lv2_write(LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {}

HWND host_window() {
  return CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 30, 30, 900, 800, nullptr, nullptr,
                         nullptr, nullptr);
}

struct EditorPresets : ::testing::Test {
  std::wstring documents;
  DocumentsRedirect redirect;
  // The VST3 host.
  HostModule m = {};
  Runtime vst3_runtime;
  Vst3EditController* c = nullptr;
  HWND vst3_parent = nullptr;
  Vst3PlugView* view = nullptr;
  // The LV2 host.
  std::string lv2_bundle;
  HMODULE lv2_binary = nullptr;
  Runtime lv2_runtime;
  const LV2UI_Descriptor* ui_descriptor = nullptr;
  UridTable urids;
  HWND lv2_parent = nullptr;
  LV2UI_Handle ui = nullptr;

  void SetUp() override {
    documents = wide(windows_path(YAWPA_DOCUMENTS)) + L"-" + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(documents.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(redirect.point_at(documents));
    // Nothing is saved unless the store would write where the test looks.
    ASSERT_EQ(documents, documents_now());

    const std::string arch = windows_path(YAWPA_VST3_INSTALLED "/Contents/x86_64-win");
    ASSERT_TRUE(host_load(&m, (arch + "\\korvo-yawpa.vst3").c_str())) << host_last_error();
    ASSERT_TRUE(vst3_runtime.load(arch));
    vst3_runtime.c.configure(0);
    c = controller_new(&m);
    ASSERT_NE(c, nullptr);
    vst3_parent = host_window();
    view = c->table->create_view(c, "editor");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(VST3_OK, view->table->attached(view, vst3_parent, "HWND")) << vst3_runtime.log();

    lv2_bundle = windows_path(YAWPA_LV2_INSTALLED);
    lv2_binary = LoadLibraryA((lv2_bundle + "\\korvo-yawpa.dll").c_str());
    ASSERT_NE(lv2_binary, nullptr);
    const LV2UI_Descriptor* (*entry)(uint32_t) = nullptr;
    ASSERT_TRUE(find(lv2_binary, "lv2ui_descriptor", &entry));
    ui_descriptor = entry(0);
    ASSERT_NE(ui_descriptor, nullptr);
    // The LV2 bundle's own stand-in: another file, so another runtime beside the first.
    ASSERT_TRUE(lv2_runtime.load(lv2_bundle));
    ASSERT_NE(lv2_runtime.module, vst3_runtime.module);
    lv2_runtime.c.configure(0);
    urid_table_init(&urids);
    lv2_parent = host_window();
    LV2_Feature f_parent = {LV2_UI__parent, lv2_parent};
    LV2_Feature f_map = {LV2_URID__map, &urids.map};
    const LV2_Feature* features[] = {&f_map, &f_parent, nullptr};
    LV2UI_Widget widget = nullptr;
    ui = ui_descriptor->instantiate(ui_descriptor, YAWPA_LV2_URI, (lv2_bundle + "\\").c_str(), lv2_write, nullptr,
                                    &widget, features);
    ASSERT_NE(ui, nullptr) << lv2_runtime.log();
  }
  void TearDown() override {
    if (ui) ui_descriptor->cleanup(ui);
    if (view) view->table->release(view);
    if (c) controller_delete(c);
    if (lv2_parent) DestroyWindow(lv2_parent);
    if (vst3_parent) DestroyWindow(vst3_parent);
    if (lv2_runtime.module) FreeLibrary(lv2_runtime.module);
    if (lv2_binary) FreeLibrary(lv2_binary);
    if (vst3_runtime.module) FreeLibrary(vst3_runtime.module);
    if (m.library) host_unload(&m);
    // The store's folders, empty once the preset is deleted; a leftover file keeps them, and
    // shows in the build tree.
    const std::wstring presets = documents + L"\\VST3 Presets";
    for (const std::wstring& f : {presets + L"\\Korvo.DIGITAL\\Yawpa", presets + L"\\Korvo.DIGITAL", presets, documents})
      RemoveDirectoryW(f.c_str());
  }
};

TEST_F(EditorPresets, APresetSavedInOneFormatsEditorIsListedAndDeletedInTheOthers) {
  const Values values = preset_values();
  const std::string entry = "{\"id\": \"Round Trip.vstpreset\", \"name\": \"Round Trip\", \"values\": " + values.listed + "}";

  // Both pages start from an empty user folder.
  EXPECT_EQ("list {\"presets\": []}", ask(&vst3_runtime, "list"));
  EXPECT_EQ("list {\"presets\": []}", ask(&lv2_runtime, "list"));

  ASSERT_EQ("saved {\"id\": \"Round Trip.vstpreset\", \"name\": \"Round Trip\"}",
            ask(&vst3_runtime, "save {\"name\": \"Round Trip\", \"values\": " + values.request + ", \"overwrite\": false}"));
  const std::wstring file = documents + L"\\VST3 Presets\\Korvo.DIGITAL\\Yawpa\\Round Trip.vstpreset";
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(file.c_str()));

  // The other format's page sees it with exactly those values, and a second save of the name
  // from there is refused.
  EXPECT_EQ("list {\"presets\": [" + entry + "]}", ask(&lv2_runtime, "list"));
  EXPECT_EQ("error {\"request\": \"save\", \"reason\": \"exists\"}",
            ask(&lv2_runtime, "save {\"name\": \"Round Trip\", \"values\": " + values.request + ", \"overwrite\": false}"));

  EXPECT_EQ("deleted {\"id\": \"Round Trip.vstpreset\"}", ask(&lv2_runtime, "delete {\"id\": \"Round Trip.vstpreset\"}"));
  EXPECT_EQ("list {\"presets\": []}", ask(&vst3_runtime, "list"));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(file.c_str()));
  // Each page was sent only its own replies.
  EXPECT_EQ(3, vst3_runtime.count("post 0 p "));
  EXPECT_EQ(4, lv2_runtime.count("post 0 p "));
}

}  // namespace
