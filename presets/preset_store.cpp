#include "presets/preset_store.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dsp/params.h"
#include "presets/preset_request.h"
#include "presets/vstpreset.h"
#include "state/state_block.h"
#include "yawpa_settings.h"

namespace {

constexpr uint32_t kClassWords[4] = {YAWPA_PROCESSOR_CID_WORDS};
constexpr char kExtension[] = ".vstpreset";
constexpr size_t kExtensionLength = sizeof kExtension - 1;
// Entries gathered before sorting: a folder flooded with files costs this much at most.
constexpr size_t kMaxCandidates = 10000;

// --- Reply text ----------------------------------------------------------------------

// A growing reply; once an allocation fails it stays failed and the reply is dropped.
struct Out {
  char* data;
  size_t size;
  size_t capacity;
  bool failed;
};

void put(Out* o, const char* bytes, size_t n) {
  if (o->failed) return;
  if (n >= o->capacity - o->size || o->data == nullptr) {
    size_t capacity = o->capacity ? o->capacity : 256;
    while (n >= capacity - o->size) capacity *= 2;
    char* grown = static_cast<char*>(realloc(o->data, capacity));
    if (grown == nullptr) {
      o->failed = true;
      return;
    }
    o->data = grown;
    o->capacity = capacity;
  }
  memcpy(o->data + o->size, bytes, n);
  o->size += n;
  o->data[o->size] = '\0';
}

void put(Out* o, const char* text) { put(o, text, strlen(text)); }

// A JSON string of valid UTF-8: quotes, backslashes and control characters escaped, and
// U+2028 and U+2029 too, which some JavaScript readers take for line ends.
void put_string(Out* o, const char* s, size_t n) {
  static const char hex[] = "0123456789abcdef";
  put(o, "\"", 1);
  size_t from = 0;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const bool separator = c == 0xE2 && i + 2 < n && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
                           (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9);
    if (c >= 0x20 && c != '"' && c != '\\' && !separator) continue;
    put(o, s + from, i - from);
    if (c == '"' || c == '\\') {
      const char escaped[2] = {'\\', char(c)};
      put(o, escaped, 2);
      from = i + 1;
    } else if (separator) {
      put(o, static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029");
      from = i + 3;
      i += 2;
    } else {
      const char escaped[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
      put(o, escaped, 6);
      from = i + 1;
    }
  }
  put(o, s + from, n - from);
  put(o, "\"", 1);
}

// The shortest text that reads back as this float: the page's Math.fround of it is exact.
void put_float(Out* o, float v) {
  char text[32];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, v);
  put(o, text, size_t(r.ptr - text));
}

char* finish(Out* o) {
  if (o->failed) {
    free(o->data);
    return nullptr;
  }
  return o->data;
}

char* error_reply(PresetWord word, const char* reason) {
  Out o{};
  put(&o, "error {\"request\": ");
  put_string(&o, preset_word_text(word), strlen(preset_word_text(word)));
  put(&o, ", \"reason\": ");
  put_string(&o, reason, strlen(reason));
  put(&o, "}");
  return finish(&o);
}

// "WORD {"id": ..., "name": ...}"; delete's carries the id alone.
char* changed_reply(const char* word, const char* id, size_t id_length, bool with_name) {
  Out o{};
  put(&o, word);
  put(&o, " {\"id\": ");
  put_string(&o, id, id_length);
  if (with_name) {
    put(&o, ", \"name\": ");
    put_string(&o, id, id_length - kExtensionLength);
  }
  put(&o, "}");
  return finish(&o);
}

// --- Names and ids -------------------------------------------------------------------

bool ends_with_extension(const char* s, size_t n) {
  if (n < kExtensionLength) return false;
  for (size_t i = 0; i < kExtensionLength; ++i) {
    char c = s[n - kExtensionLength + i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != kExtension[i]) return false;
  }
  return true;
}

// UTF-16 units of valid UTF-8, as the page's String.length counts them.
size_t utf16_units(const char* s, size_t n) {
  size_t units = 0;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

// What the page counts as a control character: C0, DEL, C1, and the two line separators.
bool has_control(const char* s, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < n && static_cast<unsigned char>(s[i + 1]) >= 0x80 && static_cast<unsigned char>(s[i + 1]) <= 0x9F)
      return true;
    if (c == 0xE2 && i + 2 < n && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9))
      return true;
  }
  return false;
}

bool is_white(char c) { return c == ' ' || c == '\t'; }

// Windows' device names, which name a device whatever the extension: a stem of one of them,
// before any dot and trailing spaces, is no file.
bool is_device_name(const char* s, size_t n) {
  size_t stem = 0;
  while (stem < n && s[stem] != '.') ++stem;
  while (stem > 0 && is_white(s[stem - 1])) --stem;
  char upper[5] = {};
  if (stem < 3 || stem > 4) return false;
  for (size_t i = 0; i < stem; ++i) upper[i] = s[i] >= 'a' && s[i] <= 'z' ? char(s[i] - 'a' + 'A') : s[i];
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL"};
  for (const char* d : kDevices) {
    if (stem == 3 && memcmp(upper, d, 3) == 0) return true;
  }
  return stem == 4 && (memcmp(upper, "COM", 3) == 0 || memcmp(upper, "LPT", 3) == 0) && upper[3] >= '1' && upper[3] <= '9';
}

// A name's file name: the name with the characters Windows reserves in file names replaced,
// and the extension. False for a name the store refuses (see preset_store.h).
bool file_name_of(const PresetText& name, PresetText* file) {
  const char* s = name.bytes;
  const size_t n = name.length;
  if (n == 0 || utf16_units(s, n) > PRESET_STORE_MAX_NAME || has_control(s, n)) return false;
  if (is_white(s[0]) || is_white(s[n - 1])) return false;
  if ((n == 1 && s[0] == '.') || (n == 2 && s[0] == '.' && s[1] == '.') || is_device_name(s, n)) return false;
  if (n + kExtensionLength > sizeof file->bytes) return false;
  for (size_t i = 0; i < n; ++i) {
    const char c = s[i];
    if (c == '/' || c == '\\') return false;
    const bool reserved = c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' || c == '*';
    file->bytes[i] = reserved ? '_' : c;
  }
  memcpy(file->bytes + n, kExtension, kExtensionLength);
  file->length = n + kExtensionLength;
  return true;
}

// An id from the page: the bare file name of a regular *.vstpreset file of the folder, else
// false. The text was decoded as strict UTF-8 without NUL by the request reader.
bool id_acceptable(const PresetText& id) {
  const char* s = id.bytes;
  const size_t n = id.length;
  if (n <= kExtensionLength || n > 255 || !ends_with_extension(s, n) || has_control(s, n)) return false;
  for (size_t i = 0; i < n; ++i) {
    if (s[i] == '/' || s[i] == '\\' || s[i] == ':') return false;
  }
  return true;
}

// --- Reading a preset ----------------------------------------------------------------

// Why a file cannot be used, or null when values holds its settings.
const char* read_preset(const PresetPath* path, uint8_t* buffer, float values[PARAM_INPUT_COUNT]) {
  size_t size = 0;
  switch (preset_files_read(path, buffer, VSTPRESET_MAX_FILE, &size)) {
    case PRESET_FILE_OK: break;
    case PRESET_FILE_TOO_LARGE: return "too large";
    default: return "unreadable";
  }
  VstPresetFile file;
  switch (vstpreset_read(buffer, size, kClassWords, &file)) {
    case VSTPRESET_OK: break;
    case VSTPRESET_TOO_LARGE: return "too large";
    case VSTPRESET_OTHER_PLUGIN: return "another plug-in's";
    case VSTPRESET_BAD_VERSION: {
      // Versions above ours are a newer format; 0 (or a lie about it) is damage.
      const uint32_t version = uint32_t(buffer[4]) | uint32_t(buffer[5]) << 8 | uint32_t(buffer[6]) << 16 |
                               uint32_t(buffer[7]) << 24;
      return version > 1 ? "newer format" : "malformed";
    }
    default: return "malformed";
  }
  float stored[PARAM_INPUT_COUNT];
  if (state_block_accept(file.comp.data, file.comp.size, stored) != 0) return "malformed";
  // As a restore conditions them: toggles snap, integers round, everything is clamped.
  for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i) values[i] = static_cast<float>(param_condition(i, stored[i]));
  return nullptr;
}

// --- Requests --------------------------------------------------------------------------

struct Names {
  char** names;
  size_t count;
  size_t capacity;
  bool failed;
};

void gather(void* user_data, const char* name, size_t length) {
  Names* n = static_cast<Names*>(user_data);
  if (n->failed || n->count == kMaxCandidates || length <= kExtensionLength || !ends_with_extension(name, length)) return;
  if (n->count == n->capacity) {
    const size_t capacity = n->capacity ? n->capacity * 2 : 64;
    char** grown = static_cast<char**>(realloc(n->names, capacity * sizeof(char*)));
    if (grown == nullptr) {
      n->failed = true;
      return;
    }
    n->names = grown;
    n->capacity = capacity;
  }
  char* copy = static_cast<char*>(malloc(length + 1));
  if (copy == nullptr) {
    n->failed = true;
    return;
  }
  memcpy(copy, name, length + 1);
  n->names[n->count++] = copy;
}

int by_bytes(const void* a, const void* b) { return strcmp(*static_cast<char* const*>(a), *static_cast<char* const*>(b)); }

void put_entry(Out* o, const PresetStore* store, const char* id, uint8_t* buffer) {
  const size_t length = strlen(id);
  PresetPath path;
  float values[PARAM_INPUT_COUNT];
  const char* unusable = preset_files_join(&store->folder, id, length, &path) ? read_preset(&path, buffer, values)
                                                                              : "unreadable";
  put(o, "{\"id\": ");
  put_string(o, id, length);
  put(o, ", \"name\": ");
  put_string(o, id, length - kExtensionLength);
  if (unusable) {
    put(o, ", \"unusable\": ");
    put_string(o, unusable, strlen(unusable));
  } else {
    put(o, ", \"values\": {");
    const char* comma = "";
    for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i) {
      if (i == PARAM_BYPASS) continue;
      put(o, comma);
      put_string(o, param_state_keys[i], strlen(param_state_keys[i]));
      put(o, ": ");
      put_float(o, values[i]);
      comma = ", ";
    }
    put(o, "}");
  }
  put(o, "}");
}

char* answer_list(const PresetStore* store) {
  Names names{};
  // A folder that does not exist yet holds no presets: the first save makes it.
  if (store->has_folder) preset_files_list(&store->folder, gather, &names);
  Out o{};
  uint8_t* buffer = static_cast<uint8_t*>(malloc(VSTPRESET_MAX_FILE));
  if (buffer == nullptr || names.failed) o.failed = true;
  if (names.count > 1) qsort(names.names, names.count, sizeof(char*), by_bytes);  // an empty folder has no array
  put(&o, "list {\"presets\": [");
  for (size_t i = 0; i < names.count && i < PRESET_STORE_MAX_LIST && !o.failed; ++i) {
    if (i > 0) put(&o, ", ");
    put_entry(&o, store, names.names[i], buffer);
  }
  put(&o, "]}");
  for (size_t i = 0; i < names.count; ++i) free(names.names[i]);
  free(names.names);
  free(buffer);
  return finish(&o);
}

// The file's bytes for a save: the state block as the processor's getState writes it, and
// the meta information hosts' browsers show.
uint8_t* preset_bytes(const PresetStore* store, const float values[PARAM_INPUT_COUNT], const PresetText& file_name,
                      size_t* size) {
  size_t block_size = 0;
  uint8_t* block = state_block_save(store->format, 0.0f, values, &block_size);
  char name[PRESET_REQUEST_TEXT + 1];
  memcpy(name, file_name.bytes, file_name.length - kExtensionLength);
  name[file_name.length - kExtensionLength] = '\0';
  size_t info_size = 0;
  char* info = vstpreset_meta_info(PRESET_STORE_PLUGIN, PRESET_STORE_PLUGIN_CATEGORY, name, "User", &info_size);
  uint8_t* bytes = block && info ? vstpreset_write(kClassWords, block, block_size, info, info_size, size) : nullptr;
  free(info);
  free(block);
  return bytes;
}

// Writes beside, then moves over the target in one step.
PresetFileResult write_preset(const PresetStore* store, const PresetPath* target, const uint8_t* bytes, size_t size,
                              bool replace) {
  PresetPath temp;
  PresetFileResult result = preset_files_write_temp(&store->folder, bytes, size, &temp);
  if (result != PRESET_FILE_OK) return result;
  result = preset_files_move(&temp, target, replace);
  if (result != PRESET_FILE_OK) preset_files_remove(&temp);
  return result;
}

char* answer_save(const PresetStore* store, const PresetRequest& r) {
  PresetText file_name;
  if (!file_name_of(r.name, &file_name)) return error_reply(r.word, "invalid name");
  float values[PARAM_INPUT_COUNT];
  for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i) {
    const ParamRange* range = param_range(i);
    if (i == PARAM_BYPASS) {
      values[i] = static_cast<float>(range->def);  // a preset never changes bypass
      continue;
    }
    if (!r.given[i] || !(r.values[i] >= range->min && r.values[i] <= range->max)) return error_reply(r.word, "invalid values");
    values[i] = static_cast<float>(param_condition(i, r.values[i]));
  }
  PresetPath target;
  if (!store->has_folder || !preset_files_join(&store->folder, file_name.bytes, file_name.length, &target) ||
      !preset_files_make_folder(&store->folder))
    return error_reply(r.word, "io");
  size_t size = 0;
  uint8_t* bytes = preset_bytes(store, values, file_name, &size);
  if (bytes == nullptr) return nullptr;
  const PresetFileResult written = write_preset(store, &target, bytes, size, r.overwrite);
  free(bytes);
  if (written == PRESET_FILE_EXISTS) return error_reply(r.word, "exists");
  if (written != PRESET_FILE_OK) return error_reply(r.word, "io");
  return changed_reply("saved", file_name.bytes, file_name.length, true);
}

// The path of an existing preset named by the page's id, or the reason it is refused.
const char* existing(const PresetStore* store, const PresetText& id, PresetPath* path) {
  if (!id_acceptable(id)) return "invalid id";
  if (!store->has_folder || !preset_files_join(&store->folder, id.bytes, id.length, path)) return "not found";
  const PresetFileResult kind = preset_files_kind(path);
  if (kind == PRESET_FILE_OK) return nullptr;
  return kind == PRESET_FILE_FAILED ? "io" : "not found";
}

char* answer_rename(const PresetStore* store, const PresetRequest& r) {
  PresetPath from, to;
  if (const char* refused = existing(store, r.id, &from)) return error_reply(r.word, refused);
  PresetText file_name;
  if (!file_name_of(r.name, &file_name)) return error_reply(r.word, "invalid name");
  if (!preset_files_join(&store->folder, file_name.bytes, file_name.length, &to)) return error_reply(r.word, "io");
  // The same entry under another spelling (Windows: another case) is moved onto itself,
  // which renames it; the very same name changes nothing.
  const bool same = preset_files_same_name(r.id.bytes, r.id.length, file_name.bytes, file_name.length);
  const bool identical = r.id.length == file_name.length && memcmp(r.id.bytes, file_name.bytes, r.id.length) == 0;
  const PresetFileResult moved = identical ? PRESET_FILE_OK : preset_files_move(&from, &to, same);
  if (moved == PRESET_FILE_EXISTS) return error_reply(r.word, "exists");
  if (moved == PRESET_FILE_MISSING) return error_reply(r.word, "not found");
  if (moved != PRESET_FILE_OK) return error_reply(r.word, "io");
  return changed_reply("renamed", file_name.bytes, file_name.length, true);
}

char* answer_delete(const PresetStore* store, const PresetRequest& r) {
  PresetPath path;
  if (const char* refused = existing(store, r.id, &path)) return error_reply(r.word, refused);
  const PresetFileResult removed = preset_files_remove(&path);
  if (removed == PRESET_FILE_MISSING) return error_reply(r.word, "not found");
  if (removed != PRESET_FILE_OK) return error_reply(r.word, "io");
  return changed_reply("deleted", r.id.bytes, r.id.length, false);
}

}  // namespace

void preset_store_open_user(PresetStore* store, const char* format) {
  store->has_folder = preset_files_user_folder(PRESET_STORE_COMPANY, PRESET_STORE_PLUGIN, &store->folder);
  store->format = format;
}

void preset_store_open(PresetStore* store, const PresetPath* folder, const char* format) {
  store->folder = *folder;
  store->has_folder = true;
  store->format = format;
}

char* preset_store_answer(const PresetStore* store, const char* request, size_t length) {
  // The request record holds decoded texts: on the heap, as editor threads' stacks are small.
  PresetRequest* r = static_cast<PresetRequest*>(malloc(sizeof(PresetRequest)));
  if (r == nullptr) return nullptr;
  char* reply = nullptr;
  const PresetParse parsed = preset_request_parse(request, length, r);
  if (parsed == PRESET_PARSE_INVALID) {
    // A malformed list asks for nothing the page waits on; a malformed change gets its error.
    reply = r->word == PRESET_WORD_LIST ? nullptr : error_reply(r->word, "invalid request");
  } else if (parsed == PRESET_PARSE_OK) {
    switch (r->word) {
      case PRESET_WORD_LIST: reply = answer_list(store); break;
      case PRESET_WORD_SAVE: reply = answer_save(store, *r); break;
      case PRESET_WORD_RENAME: reply = answer_rename(store, *r); break;
      case PRESET_WORD_DELETE: reply = answer_delete(store, *r); break;
      case PRESET_WORD_NONE: break;
    }
  }
  free(r);
  return reply;
}
