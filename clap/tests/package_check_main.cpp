// Loads a .clap from wherever it was unpacked or installed, the way hosts do, and checks that
// it works there: the entry initialises with the file's path, the factory creates the plug-in,
// a block of a tone comes out filtered and finite, and the editor's page lies in the Resources
// folder beside the file, where the editor looks for it.
// usage: clap_package_check <.clap file>   (exit 0 when it works, 1 with the reason)
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "clap_host.h"

namespace {

int fail(const char* why) {
  std::fprintf(stderr, "clap_package_check: %s\n", why);
  return 1;
}

bool file_exists(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return fail("usage: clap_package_check <.clap file>");
  const std::string path = argv[1];
  const size_t cut = path.find_last_of("/\\");
  const std::string folder = cut == std::string::npos ? "." : path.substr(0, cut);
  if (!file_exists(folder + "/Resources/index.html")) return fail("no Resources/index.html beside the .clap");
  HostLibrary l;
  if (!host_library_load(&l, path.c_str())) return fail("the library or its clap_entry does not load");
  if (!l.entry->init(path.c_str())) return fail("init failed");
  const auto* f = static_cast<const clap_plugin_factory*>(l.entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
  if (!f || f->get_plugin_count(f) != 1) return fail("no factory with one plug-in");
  ClapTestHost h;
  clap_test_host_init(&h);
  const clap_plugin* p = f->create_plugin(f, &h.host, f->get_plugin_descriptor(f, 0)->id);
  if (!p || !p->init(p) || !p->activate(p, 48000, 1, 4800) || !p->start_processing(p)) return fail("the plug-in does not start");
  Block b;
  block_init(&b, 4800);
  for (size_t i = 0; i < b.in.size(); ++i) b.in[i] = 0.5f * std::sin(0.0144f * static_cast<float>(i));
  p->process(p, &b.process);
  bool differs = false;
  for (size_t i = 0; i < b.in.size(); ++i) {
    if (!std::isfinite(b.out[i])) return fail("the output is not finite");
    differs = differs || b.out[i] != b.in[i];
  }
  p->stop_processing(p);
  p->deactivate(p);
  p->destroy(p);
  l.entry->deinit();
  host_library_unload(&l);
  if (!differs) return fail("the block came out unchanged");
  std::printf("clap_package_check: %s loads and processes\n", path.c_str());
  return 0;
}
