// Writes the factory bank as .vstpreset files, at build time, in the folder layout hosts scan
// for factory presets:
//   vst3_preset_gen <folder>
// makes <folder>/<vendor>/<plug-in name>/<category>/<preset name>.vstpreset for every preset
// of the table, with the vendor and the processor's name as the factory reports them. Each
// file's "Comp" chunk is the state block the processor's getState would write holding the
// preset's values. Runs natively, or under Wine for the Windows build.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "dsp/factory_presets.h"
#include "presets/vstpreset.h"
#include "state/state_block.h"
#include "vst3/classes.h"

namespace {

// Hosts replace these in folder names; the same rule keeps a preset's name a file name.
std::string folder_name(const char* name) {
  std::string s = name;
  for (char& c : s) {
    if (c == '\\' || c == '*' || c == '?' || c == '/' || c == ':' || c == '<' || c == '>' || c == '|') c = '_';
  }
  return s;
}

bool write_file(const std::filesystem::path& path, const uint8_t* bytes, size_t size) {
  FILE* f = std::fopen(path.string().c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

// One preset's file; false with a message on stderr when it cannot be made.
bool write_preset(const std::filesystem::path& plugin_dir, const FactoryPreset& p) {
  const Vst3ClassEntry& processor = vst3_classes[VST3_CLASS_PROCESSOR];
  const std::filesystem::path dir = plugin_dir / folder_name(p.category);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "vst3_preset_gen: cannot make %s\n", dir.string().c_str());
    return false;
  }
  // The sample rate is 0, as a processor that was never activated saves it; a restore does
  // not read it.
  size_t block_size = 0;
  uint8_t* block = state_block_save("vst3", 0.0f, p.values, &block_size);
  size_t info_size = 0;
  char* info = vstpreset_meta_info(processor.name, processor.sub_categories, p.name, p.category, &info_size);
  size_t file_size = 0;
  uint8_t* file = block && info ? vstpreset_write(processor.cid_words, block, block_size, info, info_size, &file_size)
                                : nullptr;
  const std::filesystem::path path = dir / (folder_name(p.name) + ".vstpreset");
  const bool ok = file && write_file(path, file, file_size);
  if (!ok) std::fprintf(stderr, "vst3_preset_gen: cannot write %s\n", path.string().c_str());
  std::free(file);
  std::free(info);
  std::free(block);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vst3_preset_gen <folder>\n");
    return 2;
  }
  const std::filesystem::path plugin_dir = std::filesystem::path(argv[1]) / folder_name(VST3_FACTORY_VENDOR) /
                                           folder_name(vst3_classes[VST3_CLASS_PROCESSOR].name);
  for (size_t n = 0; n < factory_preset_count; ++n) {
    if (!write_preset(plugin_dir, factory_presets[n])) return 1;
  }
  return 0;
}
