// Fuzz target: the texts the Windows editor's built-in runtime loader reads from the registry
// and the environment (versions, channel lists, settings, folders), as UTF-16 units. The first
// byte chooses the reader's options; the rest is the text, handed over with its exact length
// in a buffer of just that size, so that a read past it is caught. Besides the sanitizers,
// every answer must hold what the readers promise:
// - a version read back in plain decimal reads as the same version, and every folder version
//   is the version of the folder's last component;
// - a channel order holds each channel at most once, and its reverse is the other kind's;
// - an absolute folder, or one of the stable browser's, stays so whatever follows it.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "editor/windows/runtime_rules.h"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

std::u16string decimal(const RuntimeVersion& v) {
  std::u16string out;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) out += u'.';
    const std::string digits = std::to_string(v.part[i]);
    out.append(digits.begin(), digits.end());
  }
  return out;
}

void check_version(const char16_t* text, size_t length) {
  RuntimeVersion v{};
  if (runtime_version_parse(text, length, &v)) {
    const std::u16string again = decimal(v);
    RuntimeVersion w{};
    require(runtime_version_parse(again.data(), again.size(), &w));
    require(runtime_version_compare(v, w) == 0);
  }
  RuntimeVersion f{};
  if (runtime_folder_version(text, length, &f)) {
    size_t start = length;
    while (start > 0 && text[start - 1] != u'\\' && text[start - 1] != u'/') --start;
    RuntimeVersion last{};
    require(runtime_version_parse(text + start, length - start, &last));
    require(runtime_version_compare(f, last) == 0);
  }
}

void check_channels(const char16_t* text, size_t length) {
  const RuntimeChannels forward = runtime_channels(false, text, length);
  const RuntimeChannels backward = runtime_channels(true, text, length);
  require(forward.count >= 1 && forward.count <= 4 && forward.count == backward.count);
  bool seen[4] = {};
  for (uint32_t i = 0; i < forward.count; ++i) {
    require(forward.channel[i] < 4 && !seen[forward.channel[i]]);
    seen[forward.channel[i]] = true;
    require(backward.channel[forward.count - 1 - i] == forward.channel[i]);
  }
}

void check_folder(const char16_t* text, size_t length) {
  runtime_setting_is_one(text, length);
  // Both folder rules look at a folder's start: what follows cannot change their answer.
  const std::u16string longer = std::u16string(text, length) + u"\\more";
  if (runtime_folder_is_absolute(text, length)) require(runtime_folder_is_absolute(longer.data(), longer.size()));
  if (runtime_folder_is_stable_browser(text, length))
    require(runtime_folder_is_stable_browser(longer.data(), longer.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t length = (size - 1) / 2;
  // Exactly length units, on the heap, so that the address sanitizer sees a read past them.
  std::unique_ptr<char16_t[]> text(new char16_t[length > 0 ? length : 1]);
  for (size_t i = 0; i < length; ++i) text[i] = char16_t(data[1 + 2 * i] | (data[2 + 2 * i] << 8));
  switch (data[0] % 3) {
    case 0: check_version(text.get(), length); break;
    case 1: check_channels(text.get(), length); break;
    default: check_folder(text.get(), length); break;
  }
  return 0;
}
