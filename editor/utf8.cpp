// The well-formed byte sequences of the Unicode standard's table 3-7, checked one sequence at
// a time: the second byte's range depends on the first, the later ones are plain continuations.
#include "editor/utf8.h"

#include <cstdint>

namespace {

struct LeadRule {
  uint8_t first_low, first_high;    // lead bytes this rule covers
  uint8_t second_low, second_high;  // the range its second byte must be in
  uint8_t length;                   // bytes in the whole sequence
};

constexpr LeadRule LEAD_RULES[] = {
    {0xC2, 0xDF, 0x80, 0xBF, 2},
    {0xE0, 0xE0, 0xA0, 0xBF, 3},  // no overlong three-byte forms
    {0xE1, 0xEC, 0x80, 0xBF, 3},
    {0xED, 0xED, 0x80, 0x9F, 3},  // no surrogates
    {0xEE, 0xEF, 0x80, 0xBF, 3},
    {0xF0, 0xF0, 0x90, 0xBF, 4},  // no overlong four-byte forms
    {0xF1, 0xF3, 0x80, 0xBF, 4},
    {0xF4, 0xF4, 0x80, 0x8F, 4},  // nothing above U+10FFFF
};

const LeadRule* rule_for(uint8_t lead) {
  for (const LeadRule& rule : LEAD_RULES)
    if (lead >= rule.first_low && lead <= rule.first_high) return &rule;
  return nullptr;
}

bool is_continuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Bytes of the well-formed sequence at bytes[0..left), or 0 when it is not one.
size_t sequence_length(const uint8_t* bytes, size_t left) {
  if (bytes[0] < 0x80) return 1;
  const LeadRule* rule = rule_for(bytes[0]);
  if (rule == nullptr || left < rule->length) return 0;
  if (bytes[1] < rule->second_low || bytes[1] > rule->second_high) return 0;
  for (size_t i = 2; i < rule->length; ++i)
    if (!is_continuation(bytes[i])) return 0;
  return rule->length;
}

}  // namespace

bool utf8_valid(const char* text, size_t length) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
  for (size_t i = 0; i < length;) {
    const size_t n = sequence_length(bytes + i, length - i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}
