// Writes the seed corpus of the state block fuzzer into the folder named on the command
// line: sound blocks of both formats and the edge cases around them, so that the fuzzer
// starts from every structure the reader knows.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "state/tests/block_fixtures.h"

namespace {

bool write_file(const std::string& folder, const std::string& name, const std::string& bytes) {
  std::string path = folder + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose runs even after a short write, so the handle is released on both paths. Its result
  // counts because buffered bytes may only reach the disk, and fail, at the close.
  return std::fclose(f) == 0 && ok;
}

std::string with_version(const std::string& version) {
  Files inner = standard_inner();
  set_entry(inner, "version", version);
  return block_of(inner);
}

// The value is raw bytes, not text: callers may pass NULs or a wrong length, as the mix seed does
// with eight zero bytes.
std::string with_parameter(const std::string& key, const std::string& value) {
  Files parameters = standard_parameters();
  set_entry(parameters, key, value);
  return block_of(standard_inner(standard_info(), parameters));
}

// In a tar header the size is 12 bytes at offset 124, written as octal digits. The field must
// supply all 12, so callers spell out the closing NUL or space; the rest of the header, its
// checksum included, stays as it was.
std::string with_size_field(std::string block, size_t header, const char* field) {
  std::memcpy(&block[header + 124], field, 12);
  return block;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const std::string standard = block_of(standard_inner());
  Files extras = standard_inner(standard_info("lv2"));
  set_entry(extras, "notes.txt", "hello");
  // A tar header's name field has 100 bytes, so 99 characters is the longest name that still
  // leaves room for a NUL.
  set_entry(extras, std::string(99, 'n'), "long name");
  Files info = standard_info();
  set_entry(info, "id", "korvo-yawpa!");

  // The octal sizes work out as 11000 = 4608 (nine 512-byte blocks), 40000000000 = 2^32 and
  // 17777777777 = 2^31 - 1. Header offset 512 lies just behind the first header, where the first
  // entry's content begins.
  const std::vector<std::pair<std::string, std::string>> seeds = {
      {"standard-vst3", standard},
      {"standard-lv2", block_of(standard_inner(standard_info("lv2")))},
      {"extra-files", block_of(extras, {{"outer.bin", "outer"}})},
      {"version-line-end", with_version("1.0\n")},
      {"version-spaces", with_version("1.0   ")},
      {"version-1.1", with_version("1.1")},
      {"version-1.", with_version("1.")},
      {"id-plus-one", block_of(standard_inner(info))},
      {"mix-8-bytes", with_parameter("mix", std::string(8, '\0'))},
      {"lfo-skew-nan", with_parameter("lfo_skew", f32_bytes(__builtin_nanf("")))},
      {"size-space", with_size_field(standard, 0, "00000011000 ")},
      {"size-2-32", with_size_field(standard, 0, "40000000000\0")},
      {"inner-size-2-31-minus-1", with_size_field(standard, 512, "17777777777\0")},
      {"truncated-in-dsp-tar", standard.substr(0, 3000)},
      {"truncated-end-blocks", standard.substr(0, 5200)},
      {"no-dsp-tar", tar_of({{"other", "x"}})},
      {"empty-archive", std::string(1024, '\0')},
      {"map-file", map_file(standard_parameters())},
      {"map-zero-key-third", map_file({{"a", "1"}, {"b", "2"}, {"", "3"}})},
  };
  // The first failure ends the run with 1, leaving the seeds already written in the folder.
  for (const auto& [name, bytes] : seeds) {
    if (!write_file(folder, name, bytes)) {
      std::fprintf(stderr, "cannot write %s/%s\n", folder.c_str(), name.c_str());
      return 1;
    }
  }
  return 0;
}
