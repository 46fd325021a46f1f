// Our own declarations of the VST3 binary interface: the base types, the result codes, the
// 16-byte identifiers and FUnknown. Every host-facing object of the adapter is a plain record
// whose first word points to a table of functions laid out exactly like the format's
// interface (slot n is the n-th pointer); an object with several interfaces holds one table
// pointer per interface, and each face finds its object from its fixed position.
//
// The two targets differ in three places only, all spelled out here: the calling-convention
// macro, the result-code values and the byte order of identifiers.
#pragma once

#include <cstddef>
#include <cstdint>

// Calling convention of every interface method. x64 Windows ignores __stdcall, but it is the
// convention the interfaces are declared with, so we say it.
#if defined(_WIN32)
#define VST3_API __stdcall
#else
#define VST3_API
#endif

typedef int32_t vst3_result;  // tresult
typedef uint8_t vst3_bool;    // TBool: 0 false, anything else true
typedef char16_t vst3_char16; // UTF-16 code unit on both targets (never wchar_t)
typedef uint32_t vst3_param_id;
typedef double vst3_param_value;          // normalised 0..1
typedef uint64_t vst3_speaker_arrangement; // bit set of speakers

// Result codes. Windows uses the COM HRESULT values, other systems small integers; test for
// success with == VST3_OK, never with a sign test.
#if defined(_WIN32)
enum : int32_t {
  VST3_NO_INTERFACE = static_cast<int32_t>(0x80004002u),
  VST3_OK = 0,
  VST3_TRUE = 0,
  VST3_FALSE = 1,
  VST3_INVALID_ARGUMENT = static_cast<int32_t>(0x80070057u),
  VST3_NOT_IMPLEMENTED = static_cast<int32_t>(0x80004001u),
  VST3_INTERNAL_ERROR = static_cast<int32_t>(0x80004005u),
  VST3_NOT_INITIALIZED = static_cast<int32_t>(0x8000FFFFu),
  VST3_OUT_OF_MEMORY = static_cast<int32_t>(0x8007000Eu),
};
#else
enum : int32_t {
  VST3_NO_INTERFACE = -1,
  VST3_OK = 0,
  VST3_TRUE = 0,
  VST3_FALSE = 1,
  VST3_INVALID_ARGUMENT = 2,
  VST3_NOT_IMPLEMENTED = 3,
  VST3_INTERNAL_ERROR = 4,
  VST3_NOT_INITIALIZED = 5,
  VST3_OUT_OF_MEMORY = 6,
};
#endif

// A 16-byte class or interface identifier in this platform's memory order. Identifiers are
// written as four 32-bit words l1 l2 l3 l4; Windows stores them as a COM GUID (l1 little-
// endian, then the two halves of l2 each little-endian, then l3 and l4 big-endian), every
// other system stores all four words big-endian. Compare them as 16 raw bytes.
struct Vst3Uid {
  uint8_t bytes[16];
};

constexpr Vst3Uid vst3_uid(uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4) {
  Vst3Uid u{};
#if defined(_WIN32)
  const uint8_t head[8] = {
      uint8_t(l1), uint8_t(l1 >> 8), uint8_t(l1 >> 16), uint8_t(l1 >> 24),
      uint8_t(l2 >> 16), uint8_t(l2 >> 24), uint8_t(l2), uint8_t(l2 >> 8),
  };
#else
  const uint8_t head[8] = {
      uint8_t(l1 >> 24), uint8_t(l1 >> 16), uint8_t(l1 >> 8), uint8_t(l1),
      uint8_t(l2 >> 24), uint8_t(l2 >> 16), uint8_t(l2 >> 8), uint8_t(l2),
  };
#endif
  for (int i = 0; i < 8; ++i) u.bytes[i] = head[i];
  for (int i = 0; i < 4; ++i) u.bytes[8 + i] = uint8_t(l3 >> (24 - 8 * i));
  for (int i = 0; i < 4; ++i) u.bytes[12 + i] = uint8_t(l4 >> (24 - 8 * i));
  return u;
}

// True when the 16 bytes at a (which may come from a host, unaligned) equal id. [any thread]
inline bool vst3_uid_equal(const void* a, const Vst3Uid& id) {
  const uint8_t* p = static_cast<const uint8_t*>(a);
  for (int i = 0; i < 16; ++i) {
    if (p[i] != id.bytes[i]) return false;
  }
  return true;
}

// FUnknown: slots 0 to 2 of every table. query_interface writes null and returns
// VST3_NO_INTERFACE for an id it does not know; on success it adds a reference.
#define VST3_UNKNOWN_SLOTS                                                              \
  vst3_result(VST3_API* query_interface)(void* self, const uint8_t* iid, void** obj); \
  uint32_t(VST3_API* add_ref)(void* self);                                             \
  uint32_t(VST3_API* release)(void* self);

struct Vst3UnknownTable {
  VST3_UNKNOWN_SLOTS
};
inline constexpr Vst3Uid VST3_FUNKNOWN_IID = vst3_uid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);

// Any object: its first word is its table.
struct Vst3Unknown {
  const Vst3UnknownTable* table;
};

// IPluginBase: slots 3 and 4 after FUnknown. initialize receives the host context.
#define VST3_PLUGIN_BASE_SLOTS                                  \
  vst3_result(VST3_API* initialize)(void* self, Vst3Unknown* context); \
  vst3_result(VST3_API* terminate)(void* self);

struct Vst3PluginBaseTable {
  VST3_UNKNOWN_SLOTS
  VST3_PLUGIN_BASE_SLOTS
};
inline constexpr Vst3Uid VST3_IPLUGINBASE_IID = vst3_uid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
