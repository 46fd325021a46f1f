// Reading the page's preset store requests (page/protocol.js tells them): a word, then for a
// change one space and a JSON object of a fixed shape:
//   "list"
//   "save {"name": text, "values": {state key: number, ...}, "overwrite": true|false}"
//   "rename {"id": text, "name": text}"
//   "delete {"id": text}"
// A small strict JSON reader of our own for exactly these: every member the word needs and no
// other, each once, of its type; text strings with their escapes decoded into UTF-8 (a lone
// surrogate or a raw control character refuses the request); numbers in JSON's grammar, read
// without the C library's locale. Sizes are bounded, nothing is allocated, and a text is read
// in one pass, so any hostile input costs at most its length. [any thread]
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/params.h"

constexpr size_t PRESET_REQUEST_MAX = 64 * 1024;  // bytes: a longer request is refused unread
constexpr size_t PRESET_REQUEST_TEXT = 1024;      // bytes of a decoded name or id, at most

enum PresetWord : uint8_t { PRESET_WORD_NONE = 0, PRESET_WORD_LIST, PRESET_WORD_SAVE, PRESET_WORD_RENAME, PRESET_WORD_DELETE };

enum PresetParse : uint8_t {
  PRESET_PARSE_OK = 0,
  PRESET_PARSE_UNKNOWN,  // no request of ours (an unknown word, or none): nothing answers it
  PRESET_PARSE_INVALID,  // a known word with a body that is not its shape
};

struct PresetText {
  char bytes[PRESET_REQUEST_TEXT];
  size_t length;  // bytes; the text is not terminated
};

struct PresetRequest {
  PresetWord word;
  PresetText name;    // save, rename
  PresetText id;      // rename, delete
  bool overwrite;     // save
  // save: the number given for each input's state key, bypass included when the page sent it
  // (the store ignores it); given[i] says whether input i was there.
  double values[PARAM_INPUT_COUNT];
  bool given[PARAM_INPUT_COUNT];
};

// Reads text[0..length). On PRESET_PARSE_INVALID out->word still names the request, so that
// its error can say which; on PRESET_PARSE_UNKNOWN it is PRESET_WORD_NONE.
PresetParse preset_request_parse(const char* text, size_t length, PresetRequest* out);

// The word's text ("save", ...), "" for none.
const char* preset_word_text(PresetWord word);
