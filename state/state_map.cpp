// The ordered key/value map: an AVL tree with parent links, so that walking, rebalancing and
// freeing need neither recursion nor a stack, and the map file writer and reader.
#include "state/state_map.h"

#include <cerrno>
#include <cstring>

#include "state/state_alloc.h"

namespace {

constexpr uint64_t RECORD_HEADER_BYTES = 8;
constexpr uint64_t FIELD_LIMIT = uint64_t{1} << 32;  // lengths are written as 32-bit fields

int32_t node_height(const state_map_node* n) { return n ? n->height : 0; }

void update_height(state_map_node* n) {
  int32_t l = node_height(n->left), r = node_height(n->right);
  n->height = 1 + (l > r ? l : r);
}

int32_t balance_of(const state_map_node* n) { return node_height(n->left) - node_height(n->right); }

// Puts replacement where child hung below parent (or at the root).
void replace_child(state_map* map, state_map_node* parent, state_map_node* child,
                   state_map_node* replacement) {
  if (!parent) {
    map->root = replacement;
  } else if (parent->left == child) {
    parent->left = replacement;
  } else {
    parent->right = replacement;
  }
  if (replacement) replacement->parent = parent;
}

// x's left child y takes x's place; x becomes y's right child. Returns y.
state_map_node* rotate_right(state_map* map, state_map_node* x) {
  state_map_node* y = x->left;
  x->left = y->right;
  if (y->right) y->right->parent = x;
  replace_child(map, x->parent, x, y);
  y->right = x;
  x->parent = y;
  update_height(x);
  update_height(y);
  return y;
}

// The mirror image: x's right child y takes x's place. Returns y.
state_map_node* rotate_left(state_map* map, state_map_node* x) {
  state_map_node* y = x->right;
  x->right = y->left;
  if (y->left) y->left->parent = x;
  replace_child(map, x->parent, x, y);
  y->left = x;
  x->parent = y;
  update_height(x);
  update_height(y);
  return y;
}

// Restores the AVL condition at n, whose children's heights differ by 2; returns the node
// now at n's place. A child leaning the other way needs the double rotation.
state_map_node* rebalance(state_map* map, state_map_node* n) {
  if (balance_of(n) > 0) {
    if (balance_of(n->left) < 0) rotate_left(map, n->left);
    return rotate_right(map, n);
  }
  if (balance_of(n->right) > 0) rotate_right(map, n->right);
  return rotate_left(map, n);
}

state_map_node* leftmost(state_map_node* n) {
  while (n && n->left) n = n->left;
  return n;
}

// The in-order successor, found through the parent links.
state_map_node* next_node(state_map_node* n) {
  if (n->right) return leftmost(n->right);
  while (n->parent && n->parent->right == n) n = n->parent;
  return n->parent;
}

// Where a new node goes: its parent and which side. An equal key stops the descent and the
// new node becomes that node's in-order predecessor, so equal keys stay side by side.
void find_slot(const state_map* map, const state_map_entry* e, state_map_node** parent,
               bool* as_left) {
  state_map_node* n = map->root;
  for (;;) {
    int c = map->compare(e->key, e->key_length, n->entry->key, n->entry->key_length);
    if (c == 0) {
      if (!n->left) {
        *parent = n;
        *as_left = true;
        return;
      }
      n = n->left;
      while (n->right) n = n->right;
      *parent = n;
      *as_left = false;
      return;
    }
    state_map_node* next = c < 0 ? n->left : n->right;
    if (!next) {
      *parent = n;
      *as_left = c < 0;
      return;
    }
    n = next;
  }
}

uint32_t read_u32_le(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void write_u32_le(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

state_map* parse_fail(state_map* map, int error) {
  state_map_destroy(map);
  errno = error;
  return nullptr;
}

}  // namespace

int state_map_compare(const char* a, uint64_t a_length, const char* b, uint64_t b_length) {
  uint64_t n = a_length < b_length ? a_length : b_length;
  for (uint64_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) break;  // strncmp ends at a NUL both keys share
  }
  if (a_length == b_length) return 0;
  return a_length < b_length ? -1 : 1;
}

state_map* state_map_create() {
  state_map* map = static_cast<state_map*>(state_malloc(sizeof(state_map)));
  if (!map) {
    errno = ENOMEM;
    return nullptr;
  }
  map->root = nullptr;
  map->compare = state_map_compare;
  return map;
}

void state_map_destroy(state_map* map) {
  if (!map) return;
  // Post-order without a stack: go down to a leaf, free it, detach it from its parent.
  state_map_node* n = map->root;
  while (n) {
    if (n->left) {
      n = n->left;
    } else if (n->right) {
      n = n->right;
    } else {
      state_map_node* parent = n->parent;
      if (parent) (parent->left == n ? parent->left : parent->right) = nullptr;
      state_free(n->entry);
      state_free(n);
      n = parent;
    }
  }
  state_free(map);
}

int state_map_insert(state_map* map, const char* key, uint64_t key_length, const void* value,
                     uint64_t value_length) {
  state_map_entry* e = static_cast<state_map_entry*>(state_malloc(sizeof(state_map_entry)));
  state_map_node* node = static_cast<state_map_node*>(state_malloc(sizeof(state_map_node)));
  if (!e || !node) {
    state_free(e);
    state_free(node);
    errno = ENOMEM;
    return -1;
  }
  *e = {key, key_length, value, value_length};
  *node = {e, nullptr, nullptr, nullptr, 1};
  if (!map->root) {
    map->root = node;
    return 0;
  }

  state_map_node* parent;
  bool as_left;
  find_slot(map, e, &parent, &as_left);
  (as_left ? parent->left : parent->right) = node;
  node->parent = parent;

  // Walk back up, fixing heights and rotating where a subtree became two levels lopsided.
  for (state_map_node* n = parent; n; n = n->parent) {
    update_height(n);
    int32_t b = balance_of(n);
    if (b > 1 || b < -1) n = rebalance(map, n);
  }
  return 0;
}

const void* state_map_find(const state_map* map, const char* key, uint64_t key_length,
                           uint64_t* value_length) {
  for (const state_map_node* n = map->root; n;) {
    int c = map->compare(key, key_length, n->entry->key, n->entry->key_length);
    if (c == 0) {
      *value_length = n->entry->value_length;
      return n->entry->value;
    }
    n = c < 0 ? n->left : n->right;
  }
  return nullptr;
}

int32_t state_map_for_each(const state_map* map, state_map_visit_fn visit, void* context) {
  for (state_map_node* n = leftmost(map->root); n; n = next_node(n)) {
    const state_map_entry* e = n->entry;
    int32_t r = visit(e->key, e->key_length, e->value, e->value_length, context);
    if (r != 0) return r;
  }
  return 0;
}

uint8_t* state_map_serialize(const state_map* map, size_t* size) {
  uint8_t* out = nullptr;
  size_t used = 0;
  for (state_map_node* n = leftmost(map->root); n; n = next_node(n)) {
    const state_map_entry* e = n->entry;
    // A record the reader would refuse, or whose lengths do not fit their fields, would turn
    // a successful save into a state that cannot be restored.
    if (e->key_length == 0 || e->key_length >= FIELD_LIMIT || e->value_length >= FIELD_LIMIT) {
      state_free(out);
      errno = EINVAL;
      return nullptr;
    }
    size_t record = RECORD_HEADER_BYTES + e->key_length + e->value_length;
    uint8_t* grown = static_cast<uint8_t*>(state_realloc(out, used + record));
    if (!grown) {
      state_free(out);
      errno = ENOMEM;
      return nullptr;
    }
    out = grown;
    uint8_t* r = out + used;
    write_u32_le(r, e->key_length);
    write_u32_le(r + 4, e->value_length);
    std::memcpy(r + RECORD_HEADER_BYTES, e->key, e->key_length);
    if (e->value_length) std::memcpy(r + RECORD_HEADER_BYTES + e->key_length, e->value, e->value_length);
    used += record;
  }
  if (!out) {
    errno = EINVAL;  // an empty map has no file
    return nullptr;
  }
  *size = used;
  return out;
}

state_map* state_map_parse(const void* buffer, size_t size) {
  state_map* map = state_map_create();
  if (!map) return nullptr;
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  size_t offset = 0;
  while (offset < size) {
    // Every length is checked against what is left before anything is read past it; the
    // sums are 64-bit, so two 32-bit lengths cannot wrap.
    uint64_t left = size - offset;
    if (left < RECORD_HEADER_BYTES) return parse_fail(map, EINVAL);
    uint64_t k = read_u32_le(bytes + offset), v = read_u32_le(bytes + offset + 4);
    if (k == 0 || k + v > left - RECORD_HEADER_BYTES) return parse_fail(map, EINVAL);
    const uint8_t* key = bytes + offset + RECORD_HEADER_BYTES;
    if (state_map_insert(map, reinterpret_cast<const char*>(key), k, key + k, v) != 0)
      return parse_fail(map, ENOMEM);
    offset += RECORD_HEADER_BYTES + k + v;
  }
  return map;
}
