// Loads a VST3 module from wherever it was unpacked, the way hosts do, and checks that it
// works there: both classes are created, a block of a tone comes out filtered and finite.
// usage: vst3_package_check <module file>   (exit 0 when it works, 1 with the reason)
#include <cmath>
#include <cstdio>
#include <vector>

#include "host.h"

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vst3_package_check <module file>\n");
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
  host_unload(&m);
  if (count != PARAM_COUNT) return fail("the controller does not describe every parameter");
  std::printf("vst3_package_check: %s works\n", argv[1]);
  return 0;
}
