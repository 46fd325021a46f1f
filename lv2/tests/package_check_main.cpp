// Loads the LV2 plug-in from a bundle folder wherever it was unpacked, without lilv (the
// Windows build has none): reads the binary's name from the bundle's manifest.ttl, loads it,
// and runs a block of a tone through the plug-in instantiated with that bundle path.
// usage: lv2_package_check <bundle folder>   (exit 0 when it works, 1 with the reason)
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

#include "lv2/lv2_ports.h"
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

using DescriptorEntry = const LV2_Descriptor* (*)(uint32_t);

DescriptorEntry load_entry(const std::string& path) {
#if defined(_WIN32)
  HMODULE module = LoadLibraryA(path.c_str());
  return module ? reinterpret_cast<DescriptorEntry>(reinterpret_cast<void*>(GetProcAddress(module, "lv2_descriptor")))
                : nullptr;
#else
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  return module ? reinterpret_cast<DescriptorEntry>(dlsym(module, "lv2_descriptor")) : nullptr;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lv2_package_check <bundle folder>\n");
    return 2;
  }
  const std::string bundle = argv[1];
  const std::string binary = manifest_binary(bundle);
  if (binary.empty()) return fail("no lv2:binary in " + bundle + "/manifest.ttl");
  DescriptorEntry entry = load_entry(bundle + "/" + binary);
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
  std::printf("lv2_package_check: %s works\n", bundle.c_str());
  return 0;
}
