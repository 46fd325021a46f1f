// An ordered collection of key/value entries and the byte format of a map file.
//
// A map holds the contents of one map file ("info.map", "parameters.map"), and the tar code
// uses it as the list of an archive's files (key = file name, value = content). It never
// copies keys or values: it stores the caller's pointers, which must stay valid and
// unchanged for as long as the map, or anything built from it, is in use. Destroying a map
// frees only its own entry records and tree nodes. A map made by state_map_parse points
// into the parsed buffer.
//
// Order: keys compare like strncmp over their common length (unsigned bytes, stopping at a
// NUL common to both); when that finds no difference the shorter key comes first, and keys
// of equal length are equal. For plain ASCII keys that is byte order with a prefix before its
// extensions ("lfo_sync" before "lfo_sync_phase", "mid_age" before "mix"). Inserting a key
// that is already present keeps both entries, side by side in the walk.
//
// Map file: one record per entry in map order, nothing before, between or after them.
//   offset 0      4 bytes  key length K, unsigned 32-bit little-endian (never 0)
//   offset 4      4 bytes  value length V, unsigned 32-bit little-endian
//   offset 8      K bytes  key, no terminator
//   offset 8 + K  V bytes  value
//
// Failures are reported the C library way: null or -1, and the cause in errno (ENOMEM,
// EINVAL). A map is used by one thread at a time; every function below may run on any
// thread but the audio thread, since they allocate. [any non-audio thread; allocates]
#pragma once

#include <cstddef>
#include <cstdint>

// One entry; the bytes belong to the caller.
struct state_map_entry {
  const char* key;        // key bytes, not terminated
  uint64_t key_length;    // number of key bytes
  const void* value;      // value bytes
  uint64_t value_length;  // number of value bytes, 0 allowed
};

// A node of the height-balanced (AVL) tree that keeps the entries in order.
struct state_map_node {
  state_map_entry* entry;   // the entry this node orders
  state_map_node* left;     // entries that sort before (or equal to) this one
  state_map_node* right;    // entries that sort after this one
  state_map_node* parent;   // null at the root
  int32_t height;           // 1 for a leaf; a missing child counts 0
};

// Key comparison: negative, 0 or positive as a sorts before, with or after b.
typedef int (*state_map_compare_fn)(const char* a, uint64_t a_length, const char* b,
                                    uint64_t b_length);

struct state_map {
  state_map_node* root;          // null when empty
  state_map_compare_fn compare;  // always state_map_compare
};

// Called for each entry by state_map_for_each; a non-zero result stops the walk.
typedef int32_t (*state_map_visit_fn)(const char* key, uint64_t key_length, const void* value,
                                      uint64_t value_length, void* context);

// The key order described above.
int state_map_compare(const char* a, uint64_t a_length, const char* b, uint64_t b_length);

// A new empty map, or null (errno ENOMEM).
state_map* state_map_create();

// Frees the map's entry records, nodes and the map itself; never the keys or values.
// A null map is ignored.
void state_map_destroy(state_map* map);

// Adds key -> value (both borrowed). 0, or -1 with errno ENOMEM and the map unchanged.
// Allocates one entry record and one node.
int state_map_insert(state_map* map, const char* key, uint64_t key_length, const void* value,
                     uint64_t value_length);

// The value of an entry with that key, its length stored in *value_length; or null, leaving
// *value_length untouched, when there is none. Among equal keys, the one met first on the
// way down the tree is returned.
const void* state_map_find(const state_map* map, const char* key, uint64_t key_length,
                           uint64_t* value_length);

// Calls visit for every entry in key order. Returns the first non-zero result of visit
// (the walk stops there), or 0 after a complete walk or on an empty map.
int32_t state_map_for_each(const state_map* map, state_map_visit_fn visit, void* context);

// The map file of the map in a heap buffer (release it with free) and its size in *size.
// Null with errno ENOMEM when memory runs out, and with EINVAL for an empty map (no record,
// no buffer) or an entry that cannot be written back readably (an empty key, or a key or
// value of 2^32 bytes or more).
uint8_t* state_map_serialize(const state_map* map, size_t* size);

// A new map whose entries point into buffer, which must outlive it. Null with errno EINVAL
// for a malformed file (a record with key length 0, a record header or a record that runs
// past the end of the buffer), or ENOMEM. An empty buffer gives an empty map.
state_map* state_map_parse(const void* buffer, size_t size);
