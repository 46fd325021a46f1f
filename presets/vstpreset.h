// The VST3 preset file (.vstpreset): a 48-byte header (the text "VST3", format version 1, the
// processor's class id as 32 hexadecimal digits, the offset of the chunk list), the chunks'
// data, and at the end the chunk list ("List", a count, then per chunk its 4-byte id, offset
// and size). All integers little-endian. Yawpa writes two chunks: "Comp", exactly the bytes
// the processor's getState writes (the state block), which a host hands to setState, and
// "Info", the meta information hosts show in their browsers. Yawpa has no controller state,
// so it writes no "Cont".
//
// Plain functions of the bytes they are given: no globals, no locks, no file access (callers
// read and write the files). The writer allocates, the reader does not.
// [any non-audio thread; not realtime: the writer calls malloc]
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint32_t {
  VSTPRESET_HEADER_SIZE = 48,
  VSTPRESET_CLASS_ID_CHARS = 32,
  VSTPRESET_MAX_CHUNKS = 128,       // more entries than this is no file of ours, or a lie
  VSTPRESET_MAX_FILE = 1u << 20,    // a file larger than 1 MiB is refused unread
};

// Why a file was refused; VSTPRESET_OK when it was read.
enum VstPresetResult : int32_t {
  VSTPRESET_OK = 0,
  VSTPRESET_TOO_LARGE,      // more than VSTPRESET_MAX_FILE bytes
  VSTPRESET_TRUNCATED,      // shorter than its header, or its list runs past the end
  VSTPRESET_BAD_MAGIC,      // does not start with "VST3"
  VSTPRESET_BAD_VERSION,    // a format version other than 1
  VSTPRESET_BAD_CLASS_ID,   // the class id is not 32 hexadecimal digits
  VSTPRESET_OTHER_PLUGIN,   // a well-formed class id, but not the one expected
  VSTPRESET_BAD_LIST,       // the list offset is outside the file, or the list is not "List"
  VSTPRESET_BAD_CHUNK,      // a chunk's offset or size points outside the data area
  VSTPRESET_NO_STATE,       // no "Comp" chunk: nothing to restore
};

// One chunk: a view into the caller's bytes (null and 0 when the file has none).
struct VstPresetChunk {
  const uint8_t* data;
  size_t size;
};

// What the reader found: views into the bytes it was given, valid as long as they are.
struct VstPresetFile {
  uint32_t class_words[4];  // the class id, most significant word first
  VstPresetChunk comp;      // the component state, always present in an accepted file
  VstPresetChunk cont;      // the controller state, when the file has one
  VstPresetChunk info;      // the meta information (UTF-8 XML), when the file has it
};

// The class id's text: four words as %08X each, the form the file carries on every platform.
// Writes exactly 32 characters, no terminator.
void vstpreset_class_id_text(const uint32_t words[4], char text[VSTPRESET_CLASS_ID_CHARS]);

// Reads a file held in memory. expected_class: the four words the file must carry, or null to
// accept any well-formed class id. On VSTPRESET_OK *out is filled; on a refusal *out is left
// as it was, so a caller that restores only what was read changes nothing. Every offset and
// size is checked against the length before it is used, in 64-bit arithmetic that cannot
// overflow. When a chunk id occurs twice, the first entry counts.
VstPresetResult vstpreset_read(const void* bytes, size_t size, const uint32_t expected_class[4],
                               VstPresetFile* out);

// Builds a file: the header for class_words, then "Comp" holding comp's bytes, then "Info"
// holding info's bytes when info_size is not 0, then the list. Returns a malloc'd buffer
// (the caller frees it) and its size, or null (out of memory, or a result that would exceed
// VSTPRESET_MAX_FILE: the reader would refuse it).
uint8_t* vstpreset_write(const uint32_t class_words[4], const void* comp, size_t comp_size, const void* info,
                         size_t info_size, size_t* size);

// The "Info" chunk's XML for a preset: the media type, the plug-in's name and category, the
// preset's name and its musical category, each an Attr of the MetaInfo element, with the
// characters XML reserves escaped. Returns a malloc'd, terminated string (caller frees) and
// its length without the terminator, or null when out of memory.
char* vstpreset_meta_info(const char* plugin_name, const char* plugin_category, const char* preset_name,
                          const char* musical_category, size_t* size);
