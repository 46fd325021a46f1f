#include "presets/preset_request.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// The members a body may hold; each word takes the ones its row names, all required.
enum Member : uint32_t { MEMBER_NAME = 1, MEMBER_ID = 2, MEMBER_VALUES = 4, MEMBER_OVERWRITE = 8 };

struct WordRow {
  const char* text;
  PresetWord word;
  uint32_t members;  // 0: the word takes no body
};

const WordRow kWords[] = {
    {"list", PRESET_WORD_LIST, 0},
    {"save", PRESET_WORD_SAVE, MEMBER_NAME | MEMBER_VALUES | MEMBER_OVERWRITE},
    {"rename", PRESET_WORD_RENAME, MEMBER_ID | MEMBER_NAME},
    {"delete", PRESET_WORD_DELETE, MEMBER_ID},
};

struct MemberRow {
  const char* key;
  Member member;
};

const MemberRow kMembers[] = {
    {"name", MEMBER_NAME}, {"id", MEMBER_ID}, {"values", MEMBER_VALUES}, {"overwrite", MEMBER_OVERWRITE}};

struct Reader {
  const char* p;
  const char* end;
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void skip_space(Reader* r) {
  while (r->p < r->end && is_space(*r->p)) ++r->p;
}

bool take(Reader* r, char c) {
  skip_space(r);
  if (r->p == r->end || *r->p != c) return false;
  ++r->p;
  return true;
}

bool take_word(Reader* r, const char* word) {
  const size_t n = strlen(word);
  if (size_t(r->end - r->p) < n || memcmp(r->p, word, n) != 0) return false;
  r->p += n;
  return true;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool read_hex4(Reader* r, uint32_t* out) {
  if (r->end - r->p < 4) return false;
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    const int d = hex_digit(r->p[i]);
    if (d < 0) return false;
    v = v << 4 | uint32_t(d);
  }
  r->p += 4;
  *out = v;
  return true;
}

bool put_byte(PresetText* t, uint32_t b) {
  if (t->length == PRESET_REQUEST_TEXT) return false;
  t->bytes[t->length++] = char(b);
  return true;
}

bool put_code_point(PresetText* t, uint32_t cp) {
  if (cp < 0x80) return put_byte(t, cp);
  if (cp < 0x800) return put_byte(t, 0xC0 | cp >> 6) && put_byte(t, 0x80 | (cp & 0x3F));
  if (cp < 0x10000)
    return put_byte(t, 0xE0 | cp >> 12) && put_byte(t, 0x80 | (cp >> 6 & 0x3F)) && put_byte(t, 0x80 | (cp & 0x3F));
  return put_byte(t, 0xF0 | cp >> 18) && put_byte(t, 0x80 | (cp >> 12 & 0x3F)) && put_byte(t, 0x80 | (cp >> 6 & 0x3F)) &&
         put_byte(t, 0x80 | (cp & 0x3F));
}

// One raw UTF-8 sequence, strictly: no overlong form, no surrogate, nothing past U+10FFFF.
bool read_utf8(Reader* r, uint32_t* out) {
  const unsigned c = static_cast<unsigned char>(*r->p);
  const size_t n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : 0;
  if (n == 0 || c > 0xF4 || size_t(r->end - r->p) <= n) return false;
  uint32_t cp = c & (0x3F >> n);
  for (size_t k = 1; k <= n; ++k) {
    const unsigned b = static_cast<unsigned char>(r->p[k]);
    if ((b & 0xC0) != 0x80) return false;
    cp = cp << 6 | (b & 0x3F);
  }
  if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
    return false;
  r->p += n + 1;
  *out = cp;
  return true;
}

const char kEscapes[] = "\"\"\\\\//b\bf\fn\nr\rt\t";  // pairs: the letter after '\', what it stands for

// A JSON string into t, decoded. \u escapes must pair surrogates; a NUL, raw or escaped,
// refuses the string too (no name or file name holds one).
bool read_string(Reader* r, PresetText* t) {
  t->length = 0;
  if (!take(r, '"')) return false;
  while (r->p < r->end) {
    const unsigned char c = static_cast<unsigned char>(*r->p);
    if (c == '"') {
      ++r->p;
      return true;
    }
    if (c < 0x20) return false;
    uint32_t cp = c;
    if (c == '\\') {
      if (r->end - r->p < 2) return false;
      const char e = r->p[1];
      r->p += 2;
      if (e == 'u') {
        if (!read_hex4(r, &cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          uint32_t low = 0;
          if (!take_word(r, "\\u") || !read_hex4(r, &low) || low < 0xDC00 || low > 0xDFFF) return false;
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
      } else {
        const char* found = nullptr;
        for (const char* k = kEscapes; *k; k += 2) {
          if (*k == e) found = k;
        }
        if (!found) return false;
        cp = static_cast<unsigned char>(found[1]);
      }
    } else if (c >= 0x80) {
      if (!read_utf8(r, &cp)) return false;
    } else {
      ++r->p;
    }
    if (cp == 0 || !put_code_point(t, cp)) return false;
  }
  return false;
}

// A number in JSON's grammar (no leading '+', no leading zeros, no bare '.', no NaN or
// infinity), converted by from_chars: exact to the nearest double, whatever the locale.
bool read_number(Reader* r, double* out) {
  skip_space(r);
  const char* start = r->p;
  const char* p = r->p;
  auto digits = [&]() {
    const char* from = p;
    while (p < r->end && *p >= '0' && *p <= '9') ++p;
    return p > from;
  };
  if (p < r->end && *p == '-') ++p;
  if (p < r->end && *p == '0') ++p;
  else if (!digits()) return false;
  if (p < r->end && *p == '.') {
    ++p;
    if (!digits()) return false;
  }
  if (p < r->end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < r->end && (*p == '+' || *p == '-')) ++p;
    if (!digits()) return false;
  }
  double v = 0;
  const std::from_chars_result got = std::from_chars(start, p, v);
  // Out of range (1e999) is refused: no setting takes it, and no infinity may pass.
  if (got.ec != std::errc() || got.ptr != p || !std::isfinite(v)) return false;
  r->p = p;
  *out = v;
  return true;
}

bool read_bool(Reader* r, bool* out) {
  skip_space(r);
  if (take_word(r, "true")) *out = true;
  else if (take_word(r, "false")) *out = false;
  else return false;
  return true;
}

// {"state key": number, ...}: every key one of the inputs', each once.
bool read_values(Reader* r, PresetRequest* out) {
  if (!take(r, '{')) return false;
  if (take(r, '}')) return true;
  do {
    PresetText key;
    double v = 0;
    if (!read_string(r, &key) || !take(r, ':') || !read_number(r, &v)) return false;
    const int32_t index = param_index_from_key(key.bytes, key.length);
    if (index < 0 || out->given[index]) return false;
    out->given[index] = true;
    out->values[index] = v;
  } while (take(r, ','));
  return take(r, '}');
}

bool read_member(Reader* r, Member member, PresetRequest* out) {
  switch (member) {
    case MEMBER_NAME: return read_string(r, &out->name);
    case MEMBER_ID: return read_string(r, &out->id);
    case MEMBER_VALUES: return read_values(r, out);
    case MEMBER_OVERWRITE: return read_bool(r, &out->overwrite);
  }
  return false;
}

bool read_body(Reader* r, uint32_t wanted, PresetRequest* out) {
  if (!take(r, '{')) return false;
  uint32_t seen = 0;
  if (!take(r, '}')) {
    do {
      PresetText key;
      if (!read_string(r, &key) || !take(r, ':')) return false;
      Member member = Member(0);
      for (const MemberRow& row : kMembers) {
        if (key.length == strlen(row.key) && memcmp(key.bytes, row.key, key.length) == 0) member = row.member;
      }
      if (!(member & wanted) || (seen & member) || !read_member(r, member, out)) return false;
      seen |= member;
    } while (take(r, ','));
    if (!take(r, '}')) return false;
  }
  skip_space(r);
  return seen == wanted && r->p == r->end;
}

}  // namespace

PresetParse preset_request_parse(const char* text, size_t length, PresetRequest* out) {
  memset(out, 0, sizeof *out);
  if (text == nullptr) return PRESET_PARSE_UNKNOWN;
  size_t word_length = 0;
  while (word_length < length && word_length < 16 && text[word_length] != ' ') ++word_length;
  const WordRow* row = nullptr;
  for (const WordRow& w : kWords) {
    if (word_length == strlen(w.text) && memcmp(text, w.text, word_length) == 0) row = &w;
  }
  if (row == nullptr) return PRESET_PARSE_UNKNOWN;
  out->word = row->word;
  if (row->members == 0) return word_length == length ? PRESET_PARSE_OK : PRESET_PARSE_INVALID;
  if (length > PRESET_REQUEST_MAX || word_length == length) return PRESET_PARSE_INVALID;
  Reader r{text + word_length + 1, text + length};
  if (!read_body(&r, row->members, out)) {
    const PresetWord word = out->word;
    memset(out, 0, sizeof *out);
    out->word = word;
    return PRESET_PARSE_INVALID;
  }
  return PRESET_PARSE_OK;
}

const char* preset_word_text(PresetWord word) {
  for (const WordRow& w : kWords) {
    if (w.word == word) return w.text;
  }
  return "";
}
