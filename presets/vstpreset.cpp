// The .vstpreset reader and writer: see vstpreset.h for the layout.
#include "presets/vstpreset.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kFormatVersion = 1;
constexpr uint32_t kListHeader = 8;   // "List" and the count
constexpr uint32_t kEntrySize = 20;   // id, offset, size

uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

uint64_t get64(const uint8_t* p) { return static_cast<uint64_t>(get32(p)) | static_cast<uint64_t>(get32(p + 4)) << 32; }

void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void put64(uint8_t* p, uint64_t v) {
  put32(p, static_cast<uint32_t>(v));
  put32(p + 4, static_cast<uint32_t>(v >> 32));
}

int hex_digit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;  // the format writes upper case; a reader need not insist
  return -1;
}

// The 32 digits of the header back into four words; false on anything but hexadecimal.
bool parse_class_id(const uint8_t* text, uint32_t words[4]) {
  for (int w = 0; w < 4; ++w) {
    uint32_t v = 0;
    for (int i = 0; i < 8; ++i) {
      const int d = hex_digit(text[w * 8 + i]);
      if (d < 0) return false;
      v = v << 4 | static_cast<uint32_t>(d);
    }
    words[w] = v;
  }
  return true;
}

}  // namespace

void vstpreset_class_id_text(const uint32_t words[4], char text[VSTPRESET_CLASS_ID_CHARS]) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (int w = 0; w < 4; ++w) {
    for (int i = 0; i < 8; ++i) text[w * 8 + i] = kDigits[(words[w] >> (28 - 4 * i)) & 0xF];
  }
}

VstPresetResult vstpreset_read(const void* bytes, size_t size, const uint32_t expected_class[4],
                               VstPresetFile* out) {
  // The size is checked first: everything below then fits in 64-bit sums with room to spare.
  if (size > VSTPRESET_MAX_FILE) return VSTPRESET_TOO_LARGE;
  if (!bytes || size < VSTPRESET_HEADER_SIZE) return VSTPRESET_TRUNCATED;
  const uint8_t* b = static_cast<const uint8_t*>(bytes);
  if (std::memcmp(b, "VST3", 4) != 0) return VSTPRESET_BAD_MAGIC;
  if (get32(b + 4) != kFormatVersion) return VSTPRESET_BAD_VERSION;
  VstPresetFile f = {};
  if (!parse_class_id(b + 8, f.class_words)) return VSTPRESET_BAD_CLASS_ID;
  if (expected_class && std::memcmp(f.class_words, expected_class, sizeof f.class_words) != 0) {
    return VSTPRESET_OTHER_PLUGIN;
  }

  // The list sits after the header and inside the file; its count and entries must fit too.
  // An offset read as unsigned: a negative one is a huge one, and refused the same way.
  const uint64_t list = get64(b + 40);
  if (list < VSTPRESET_HEADER_SIZE || list > size) return VSTPRESET_BAD_LIST;
  if (size - list < kListHeader) return VSTPRESET_TRUNCATED;
  if (std::memcmp(b + list, "List", 4) != 0) return VSTPRESET_BAD_LIST;
  const uint32_t count = get32(b + list + 4);
  if (count > VSTPRESET_MAX_CHUNKS) return VSTPRESET_BAD_LIST;
  if (size - list - kListHeader < static_cast<uint64_t>(count) * kEntrySize) return VSTPRESET_TRUNCATED;

  // Each chunk lies within the data area, between the header and the list.
  bool have_comp = false, have_cont = false, have_info = false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = b + list + kListHeader + static_cast<uint64_t>(i) * kEntrySize;
    const uint64_t offset = get64(e + 4), length = get64(e + 12);
    if (offset < VSTPRESET_HEADER_SIZE || offset > list || length > list - offset) return VSTPRESET_BAD_CHUNK;
    const VstPresetChunk chunk = {b + offset, static_cast<size_t>(length)};
    if (std::memcmp(e, "Comp", 4) == 0 && !have_comp) {
      f.comp = chunk;
      have_comp = true;
    } else if (std::memcmp(e, "Cont", 4) == 0 && !have_cont) {
      f.cont = chunk;
      have_cont = true;
    } else if (std::memcmp(e, "Info", 4) == 0 && !have_info) {
      f.info = chunk;
      have_info = true;
    }
  }
  if (!have_comp) return VSTPRESET_NO_STATE;
  *out = f;
  return VSTPRESET_OK;
}

uint8_t* vstpreset_write(const uint32_t class_words[4], const void* comp, size_t comp_size, const void* info,
                         size_t info_size, size_t* size) {
  // Sizes are bounded before they are added, so the sum below cannot wrap.
  if (comp_size > VSTPRESET_MAX_FILE || info_size > VSTPRESET_MAX_FILE || (comp_size && !comp) ||
      (info_size && !info)) {
    return nullptr;
  }
  const uint32_t chunks = info_size ? 2 : 1;
  const size_t list = VSTPRESET_HEADER_SIZE + comp_size + info_size;
  const size_t total = list + kListHeader + chunks * kEntrySize;
  if (total > VSTPRESET_MAX_FILE) return nullptr;
  uint8_t* b = static_cast<uint8_t*>(std::malloc(total));
  if (!b) return nullptr;
  std::memcpy(b, "VST3", 4);
  put32(b + 4, kFormatVersion);
  vstpreset_class_id_text(class_words, reinterpret_cast<char*>(b + 8));
  put64(b + 40, list);
  if (comp_size) std::memcpy(b + VSTPRESET_HEADER_SIZE, comp, comp_size);
  if (info_size) std::memcpy(b + VSTPRESET_HEADER_SIZE + comp_size, info, info_size);
  uint8_t* l = b + list;
  std::memcpy(l, "List", 4);
  put32(l + 4, chunks);
  std::memcpy(l + 8, "Comp", 4);
  put64(l + 12, VSTPRESET_HEADER_SIZE);
  put64(l + 20, comp_size);
  if (info_size) {
    std::memcpy(l + 28, "Info", 4);
    put64(l + 32, VSTPRESET_HEADER_SIZE + comp_size);
    put64(l + 40, info_size);
  }
  *size = total;
  return b;
}

namespace {

// Appends text to a growing buffer, escaping XML's reserved characters when asked. Returns
// false when out of memory (the buffer is then freed and null).
struct Text {
  char* data;
  size_t size, capacity;
};

bool append(Text* t, const char* s, bool escape) {
  for (; *s; ++s) {
    const char* piece = nullptr;
    if (escape) {
      switch (*s) {
        case '&': piece = "&amp;"; break;
        case '<': piece = "&lt;"; break;
        case '>': piece = "&gt;"; break;
        case '"': piece = "&quot;"; break;
        case '\'': piece = "&apos;"; break;
        default: break;
      }
    }
    const size_t n = piece ? std::strlen(piece) : 1;
    if (t->size + n + 1 > t->capacity) {
      const size_t capacity = (t->size + n + 1) * 2;
      char* grown = static_cast<char*>(std::realloc(t->data, capacity));
      if (!grown) {
        std::free(t->data);
        t->data = nullptr;
        return false;
      }
      t->data = grown;
      t->capacity = capacity;
    }
    std::memcpy(t->data + t->size, piece ? piece : s, n);
    t->size += n;
    t->data[t->size] = '\0';
  }
  return true;
}

bool attr(Text* t, const char* id, const char* value) {
  return append(t, "\t<Attr id=\"", false) && append(t, id, false) && append(t, "\" value=\"", false) &&
         append(t, value, true) && append(t, "\" type=\"string\" flags=\"\"/>\r\n", false);
}

}  // namespace

char* vstpreset_meta_info(const char* plugin_name, const char* plugin_category, const char* preset_name,
                          const char* musical_category, size_t* size) {
  Text t = {nullptr, 0, 0};
  const bool ok = append(&t, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<MetaInfo>\r\n", false) &&
                  attr(&t, "MediaType", "VstPreset") && attr(&t, "PlugInName", plugin_name) &&
                  attr(&t, "PlugInCategory", plugin_category) && attr(&t, "Name", preset_name) &&
                  attr(&t, "MusicalCategory", musical_category) && append(&t, "</MetaInfo>\r\n", false);
  if (!ok) return nullptr;
  *size = t.size;
  return t.data;
}
