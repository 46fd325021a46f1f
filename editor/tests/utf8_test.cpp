// The strict UTF-8 check the page texts pass.
#include <gtest/gtest.h>

#include <string>

#include "editor/utf8.h"

namespace {

TEST(Utf8, AcceptsWellFormedTextOnly) {
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ascii", true},
      {std::string("nul\0inside", 10), true},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb8", true},  // é € 🎸
      {"\xf4\x8f\xbf\xbf", true},                      // U+10FFFF
      {"\xed\x9f\xbf", true},                          // U+D7FF, just below the surrogates
      {"\x80", false},                                 // stray continuation
      {"\xc3", false},                                 // truncated
      {"\xe2\x82", false},
      {"\xc0\xaf", false},                             // overlong
      {"\xe0\x80\xaf", false},
      {"\xf0\x80\x80\xaf", false},
      {"\xed\xa0\x80", false},                         // a surrogate
      {"\xf4\x90\x80\x80", false},                     // beyond U+10FFFF
      {"\xf5\x80\x80\x80", false},
      {"\xff", false},
      {"\xe2\x28\xa1", false},                         // a bad continuation
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_valid(c.text.data(), c.text.size()), c.valid) << testing::PrintToString(c.text);
}

}  // namespace
