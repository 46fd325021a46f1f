// The built-in loader's readers (see runtime_rules.h).
#include "editor/windows/runtime_rules.h"

namespace {

bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool is_blank(char16_t c) { return c == u' ' || c == u'\t'; }
bool is_separator(char16_t c) { return c == u'\\' || c == u'/'; }
char16_t lower_ascii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; }

// Nine digits at most: every such number fits 32 bits, and no real version part is longer.
constexpr size_t MAX_PART_DIGITS = 9;

// One part of a version from text[*at..end): its digits, then *at past them.
bool parse_part(const char16_t* text, size_t end, size_t* at, uint32_t* out) {
  size_t digits = 0;
  uint32_t value = 0;
  while (*at < end && is_digit(text[*at])) {
    if (++digits > MAX_PART_DIGITS) return false;
    value = value * 10 + uint32_t(text[*at] - u'0');
    ++*at;
  }
  *out = value;
  return digits > 0;
}

// The entry of a channel list in text[from..to), blanks trimmed: its channel, or stable.
uint8_t list_entry(const char16_t* text, size_t from, size_t to) {
  while (from < to && is_blank(text[from])) ++from;
  while (to > from && is_blank(text[to - 1])) --to;
  if (to - from == 1 && text[from] >= u'0' && text[from] <= u'3') return uint8_t(text[from] - u'0');
  return 0;
}

}  // namespace

bool runtime_version_parse(const char16_t* text, size_t length, RuntimeVersion* out) {
  if (text == nullptr) return false;
  RuntimeVersion version{};
  size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0 && (at >= length || text[at++] != u'.')) return false;
    if (!parse_part(text, length, &at, &version.part[i])) return false;
  }
  if (at != length) return false;
  *out = version;
  return true;
}

int runtime_version_compare(const RuntimeVersion& a, const RuntimeVersion& b) {
  for (int i = 0; i < 4; ++i) {
    if (a.part[i] != b.part[i]) return a.part[i] < b.part[i] ? -1 : 1;
  }
  return 0;
}

bool runtime_folder_version(const char16_t* folder, size_t length, RuntimeVersion* out) {
  if (folder == nullptr) return false;
  size_t start = length;
  while (start > 0 && !is_separator(folder[start - 1])) --start;
  return runtime_version_parse(folder + start, length - start, out);
}

RuntimeChannels runtime_channels(bool least_stable_first, const char16_t* list, size_t length) {
  bool wanted[4] = {list == nullptr, list == nullptr, list == nullptr, list == nullptr};
  if (list != nullptr) {
    size_t from = 0;
    for (size_t i = 0; i <= length; ++i) {
      if (i == length || list[i] == u',') {
        wanted[list_entry(list, from, i)] = true;
        from = i + 1;
      }
    }
  }
  RuntimeChannels channels{};
  for (int i = 0; i < 4; ++i) {
    const uint8_t channel = uint8_t(least_stable_first ? 3 - i : i);
    if (wanted[channel]) channels.channel[channels.count++] = channel;
  }
  return channels;
}

bool runtime_setting_is_one(const char16_t* text, size_t length) {
  if (text == nullptr) return false;
  size_t at = 0;
  while (at < length && is_blank(text[at])) ++at;
  if (at < length && text[at] == u'+') ++at;
  while (at < length && text[at] == u'0') ++at;  // "01" is one too, as a number reads it
  return at < length && text[at] == u'1' && (at + 1 == length || !is_digit(text[at + 1]));
}

bool runtime_folder_is_stable_browser(const char16_t* folder, size_t length) {
  if (folder == nullptr) return false;
  static constexpr char16_t NEEDLE[] = u"\\edge\\application\\";
  constexpr size_t NEEDLE_LENGTH = sizeof NEEDLE / sizeof NEEDLE[0] - 1;
  // The folder is read as if it ended with a separator, so that "...\Edge\Application" is
  // caught as well as a folder inside it.
  for (size_t start = 0; start + NEEDLE_LENGTH <= length + 1; ++start) {
    size_t i = 0;
    for (; i < NEEDLE_LENGTH; ++i) {
      const size_t at = start + i;
      const char16_t c = at < length ? folder[at] : u'\\';
      const char16_t folded = is_separator(c) ? u'\\' : lower_ascii(c);
      if (folded != NEEDLE[i]) break;
    }
    if (i == NEEDLE_LENGTH) return true;
  }
  return false;
}

bool runtime_folder_is_absolute(const char16_t* folder, size_t length) {
  if (folder == nullptr || length < 3) return false;
  const char16_t drive = lower_ascii(folder[0]);
  if (drive >= u'a' && drive <= u'z' && folder[1] == u':' && is_separator(folder[2])) return true;
  return is_separator(folder[0]) && is_separator(folder[1]) && !is_separator(folder[2]);
}
