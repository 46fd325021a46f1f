// Fuzz target: an address a hostile page navigates to, checked against the page's folder.
// Besides what the sanitizers catch (reads outside the input, leaks), every accepted address
// must hold what the check promises:
// - it begins with "file://";
// - climbing out of it is refused: the same address with "/../x" or "/%2e%2e/x" appended
//   (before any query or fragment) is never inside.
#include <cstdint>
#include <cstring>
#include <string>

#include "editor/file_address.h"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

const char16_t* const kFolders[] = {u"C:\\Plug-Ins\\Yawpa Resources", u"\\\\server\\share\\res", u"C:", u"x"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const char16_t* folder = kFolders[data[0] % 4];
  std::u16string uri;
  for (size_t i = 1; i + 1 < size; i += 2) uri += char16_t(data[i] | (data[i + 1] << 8));
  uri.resize(std::char_traits<char16_t>::length(uri.c_str()));
  if (!file_address_in_folder(uri.c_str(), folder)) return 0;
  require(uri.compare(0, 7, u"file://") == 0);
  size_t end = uri.find_first_of(u"?#");
  if (end == std::u16string::npos) end = uri.size();
  for (const char16_t* climb : {u"/../x", u"/%2e%2e/x", u"\\..\\x", u"/%2E%2e%5cx"}) {
    std::u16string out = uri.substr(0, end) + climb + uri.substr(end);
    require(!file_address_in_folder(out.c_str(), folder));
  }
  return 0;
}
