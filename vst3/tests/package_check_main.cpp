// Loads a VST3 module from wherever it was unpacked, the way hosts do, and checks that it
// works there: both classes are created, a block of a tone comes out filtered and finite.
// On Windows, with --editor, the controller's editor view then opens in a host window of the
// check's and closes again, the browser runtime reached through the registry alone: the
// registered runtime's client DLL (a stand-in of the editor tests, whose path follows the
// option) must be the one loaded, and the page must get every value it asks for.
// usage: vst3_package_check <module file> [--editor <runtime client DLL>]
//        (exit 0 when it works, 1 with the reason)
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host.h"
#include "lv2/tests/package_editor.h"
#include "vst3/vst3_view.h"

namespace {

int fail(const char* why) {
  std::fprintf(stderr, "vst3_package_check: %s\n", why);
  return 1;
}

// The block differs from its input (the filter ran) and holds only finite samples.
bool processed(const std::vector<float>& in, const std::vector<float>& out) {
  bool differs = false;
  for (size_t i = 0; i < in.size(); ++i) {
    if (!std::isfinite(out[i])) return false;
    differs = differs || out[i] != in[i];
  }
  return differs;
}

#if defined(_WIN32)

// Where the bundle of the module file (bundle\Contents\x86_64-win\file) keeps the page.
std::string page_of_module(const std::string& module) {
  return module.substr(0, module.rfind("\\Contents\\")) + "\\Contents\\Resources\\index.html";
}

// The attached view's page, checked, then the view removed: "" or why it failed.
std::string page_of_view(Vst3PlugView* v, HWND parent, const std::string& module, const std::string& runtime_dll) {
  if (v->table->attached(v, parent, "HWND") != VST3_OK) return "the editor did not open in the host's window";
  package_editor::Runtime runtime;
  std::string why = package_editor::loaded_runtime(&runtime, runtime_dll);
  if (why.empty()) why = package_editor::page_gets_every_value(runtime, page_of_module(module), PARAM_COUNT);
  // Removed whatever the page did, as a host closes an editor, before the view's release.
  if (v->table->removed(v) != VST3_OK && why.empty()) why = "the editor did not close";
  return why;
}

// The editor as hosts open it, from a controller of its own: "" or why it failed.
std::string editor_works(HostModule* m, const std::string& module, const std::string& runtime_dll) {
  Vst3EditController* c = controller_new(m);
  if (!c) return "no controller for the editor";
  HWND parent = package_editor::host_window();
  Vst3PlugView* v = parent ? c->table->create_view(c, "editor") : nullptr;
  std::string why = !parent ? "no host window"
                    : !v      ? "the controller has no editor view"
                              : page_of_view(v, parent, module, runtime_dll);
  // The host's last reference ends the view; what it opened must be gone with it.
  if (v && v->table->release(v) != 0 && why.empty()) why = "the view outlived the host's last reference";
  controller_delete(c);
  if (parent) DestroyWindow(parent);
  if (why.empty() && !package_editor::released(runtime_dll)) why = "the closed editor kept the runtime loaded";
  return why;
}

#endif  // _WIN32

}  // namespace

int main(int argc, char** argv) {
  const char* runtime_dll = package_editor::editor_argument(argc, argv);
  if (!runtime_dll) {
    std::fprintf(stderr, "usage: vst3_package_check <module file> [--editor <runtime client DLL> (Windows)]\n");
    return 2;
  }
  HostModule m;
  if (!host_load(&m, argv[1])) return fail(("cannot load " + std::string(argv[1]) + ": " + host_last_error()).c_str());
  if (m.factory->table->count_classes(m.factory) != 2) return fail("the factory does not describe two classes");
  HostProcessor p = processor_new(&m);
  if (!p.component || !p.audio) return fail("no processor");
  processor_start(&p, 48000);
  std::vector<float> in(512), out(512);
  for (size_t i = 0; i < in.size(); ++i) in[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
  static HostChanges changes, reports;
  changes_init(&changes);
  changes_init(&reports);
  const vst3_result r = processor_run(&p, {in.data(), out.data(), 512, &changes, &reports, nullptr});
  processor_delete(&p);
  if (r != VST3_OK || !processed(in, out)) return fail("the block was not processed");
  Vst3EditController* c = controller_new(&m);
  if (!c) return fail("no controller");
  const int32_t count = c->table->get_parameter_count(c);
  controller_delete(c);
  if (count != PARAM_COUNT) return fail("the controller does not describe every parameter");
#if defined(_WIN32)
  if (runtime_dll[0] != '\0') {
    const std::string why = editor_works(&m, argv[1], runtime_dll);
    if (!why.empty()) return fail(why.c_str());
    std::printf("vst3_package_check: the editor opened with the page through the registered runtime %s\n", runtime_dll);
  }
#endif
  host_unload(&m);
  std::printf("vst3_package_check: %s works\n", argv[1]);
  return 0;
}
