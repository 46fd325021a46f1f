// The ordered map: key order, equal keys, the tree's own invariants, and the map file format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "block_fixtures.h"
#include "state/state_map.h"

namespace {

struct Walk {
  std::vector<std::string> keys;
  std::vector<std::string> values;
  std::vector<const void*> value_pointers;
};

int32_t record_entry(const char* key, uint64_t key_length, const void* value, uint64_t value_length,
                     void* context) {
  Walk* w = static_cast<Walk*>(context);
  w->keys.emplace_back(key, key_length);
  w->values.emplace_back(static_cast<const char*>(value), value_length);
  w->value_pointers.push_back(value);
  return 0;
}

Walk walk(const state_map* m) {
  Walk w;
  EXPECT_EQ(state_map_for_each(m, record_entry, &w), 0);
  return w;
}

// Checks the tree below n: parent links, stored heights, balance and order; returns its height.
int32_t check_subtree(const state_map* m, const state_map_node* n, const state_map_node* parent,
                      int* count) {
  if (!n) return 0;
  EXPECT_EQ(n->parent, parent);
  ++*count;
  int32_t l = check_subtree(m, n->left, n, count);
  int32_t r = check_subtree(m, n->right, n, count);
  EXPECT_LE(std::abs(l - r), 1) << "unbalanced at " << std::string(n->entry->key, n->entry->key_length);
  EXPECT_EQ(n->height, 1 + std::max(l, r));
  // Rotations may move an equal key to either side; the in-order walk checks the full order.
  if (n->left) {
    EXPECT_LE(m->compare(n->left->entry->key, n->left->entry->key_length, n->entry->key, n->entry->key_length), 0);
  }
  if (n->right) {
    EXPECT_GE(m->compare(n->right->entry->key, n->right->entry->key_length, n->entry->key, n->entry->key_length), 0);
  }
  return std::max(l, r) + 1;
}

TEST(StateMapOrder, ComparisonIsBytewiseWithPrefixFirst) {
  struct Case {
    std::string a, b;
    int sign;
  };
  const Case cases[] = {
      {"lfo_sync", "lfo_sync_phase", -1},
      {"mid_age", "mix", -1},
      {"mix", "mix", 0},
      {"", "a", -1},
      {"\x80", "a", 1},                       // bytes compare unsigned
      {std::string("a\0x", 3), std::string("a\0y", 3), 0},  // a shared NUL ends the comparison
      {std::string("a\0x", 3), std::string("a\0", 2), 1},   // ... and then length decides
  };
  for (const Case& c : cases) {
    int r = state_map_compare(c.a.data(), c.a.size(), c.b.data(), c.b.size());
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    int back = state_map_compare(c.b.data(), c.b.size(), c.a.data(), c.a.size());
    EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " vs " << c.a;
  }
}

TEST(StateMapOrder, AnyInsertionOrderIteratesSorted) {
  std::vector<std::string> keys = {"lfo_sync_phase", "lfo_sync", "mix", "mid_age"};
  std::sort(keys.begin(), keys.end());
  do {
    const Files entries = {{keys[0], "0"}, {keys[1], "1"}, {keys[2], "2"}, {keys[3], "3"}};
    state_map* m = map_of(entries);
    EXPECT_EQ(walk(m).keys, (std::vector<std::string>{"lfo_sync", "lfo_sync_phase", "mid_age", "mix"}));
    state_map_destroy(m);
  } while (std::next_permutation(keys.begin(), keys.end()));
}

// Many keys, a third of them repeated, in a scrambled order: the tree stays balanced with
// sound parent links, equal keys sit side by side, and every key is found.
TEST(StateMapTree, StaysBalancedWithEqualKeysAdjacent) {
  std::vector<std::string> keys;
  for (int i = 0; i < 600; ++i) keys.push_back("k" + std::to_string((i * 7919) % 400));
  state_map* m = state_map_create();
  for (size_t i = 0; i < keys.size(); ++i)
    ASSERT_EQ(state_map_insert(m, keys[i].data(), keys[i].size(), &keys[i], sizeof(keys[i])), 0);

  int count = 0;
  check_subtree(m, m->root, nullptr, &count);
  EXPECT_EQ(count, 600);

  std::vector<std::string> sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  Walk w = walk(m);
  EXPECT_EQ(w.keys, sorted);  // sorted order keeps equal keys together

  for (const std::string& k : keys) {
    uint64_t length = 0;
    const void* v = state_map_find(m, k.data(), k.size(), &length);
    ASSERT_NE(v, nullptr) << k;
    EXPECT_EQ(length, sizeof(std::string));
    EXPECT_EQ(*static_cast<const std::string*>(v), k);
  }
  state_map_destroy(m);
}

TEST(StateMapTree, EqualKeyKeepsBothEntries) {
  const Files entries = {{"mix", "first"}, {"position", "p"}, {"mix", "second"}, {"bypass", "b"}};
  state_map* m = map_of(entries);
  Walk w = walk(m);
  EXPECT_EQ(w.keys, (std::vector<std::string>{"bypass", "mix", "mix", "position"}));
  std::vector<std::string> mixes = {w.values[1], w.values[2]};
  std::sort(mixes.begin(), mixes.end());
  EXPECT_EQ(mixes, (std::vector<std::string>{"first", "second"}));
  state_map_destroy(m);
}

TEST(StateMapFind, MissingKeyLeavesLengthAlone) {
  const Files entries = {{"mix", "1234"}, {"mid_age", ""}};
  state_map* m = map_of(entries);
  uint64_t length = 77;
  EXPECT_EQ(state_map_find(m, "mi", 2, &length), nullptr);
  EXPECT_EQ(state_map_find(m, "mixx", 4, &length), nullptr);
  EXPECT_EQ(length, 77u);
  EXPECT_NE(state_map_find(m, "mid_age", 7, &length), nullptr);  // an empty value is still found
  EXPECT_EQ(length, 0u);

  state_map* empty = state_map_create();
  EXPECT_EQ(state_map_find(empty, "mix", 3, &length), nullptr);
  state_map_destroy(empty);
  state_map_destroy(m);
}

int32_t stop_at_third(const char*, uint64_t, const void*, uint64_t, void* context) {
  int* seen = static_cast<int*>(context);
  return ++*seen == 3 ? -5 : 0;
}

TEST(StateMapWalk, NonZeroResultStopsTheWalk) {
  const Files entries = {{"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}};
  state_map* m = map_of(entries);
  int seen = 0;
  EXPECT_EQ(state_map_for_each(m, stop_at_third, &seen), -5);
  EXPECT_EQ(seen, 3);
  state_map_destroy(m);

  state_map* empty = state_map_create();
  seen = 0;
  EXPECT_EQ(state_map_for_each(empty, stop_at_third, &seen), 0);
  EXPECT_EQ(seen, 0);
  state_map_destroy(empty);
}

TEST(StateMapFile, SerialiseThenParseRoundTrips) {
  const Files entries = {{"position", f32_bytes(50)}, {"mix", ""}, {"lfo_sync", "x"},
                         {std::string(300, 'k'), std::string(1000, 'v')}};
  state_map* m = map_of(entries);
  size_t size = 0;
  uint8_t* file = state_map_serialize(m, &size);
  ASSERT_NE(file, nullptr);
  Walk before = walk(m);

  // The records are laid out exactly as the hand-written writer puts the same walk.
  Files walked;
  for (size_t i = 0; i < before.keys.size(); ++i) walked.push_back({before.keys[i], before.values[i]});
  EXPECT_EQ(std::string(reinterpret_cast<char*>(file), size), map_file(walked));

  state_map* parsed = state_map_parse(file, size);
  ASSERT_NE(parsed, nullptr);
  Walk after = walk(parsed);
  EXPECT_EQ(after.keys, before.keys);
  EXPECT_EQ(after.values, before.values);
  for (const void* p : after.value_pointers) {  // zero-copy: every value lies inside the file
    EXPECT_GE(static_cast<const uint8_t*>(p), file);
    EXPECT_LE(static_cast<const uint8_t*>(p), file + size);
  }
  state_map_destroy(parsed);
  state_map_destroy(m);
  std::free(file);
}

// Equal keys survive a round trip side by side. Their relative order flips, since each new
// equal key goes in front of the one already there and the reader inserts in file order.
TEST(StateMapFile, EqualKeysSurviveARoundTrip) {
  const Files entries = {{"mix", "first"}, {"bypass", "b"}, {"mix", "second"}};
  state_map* m = map_of(entries);
  size_t size = 0;
  uint8_t* file = state_map_serialize(m, &size);
  ASSERT_NE(file, nullptr);
  state_map* parsed = state_map_parse(file, size);
  ASSERT_NE(parsed, nullptr);
  Walk w = walk(parsed);
  EXPECT_EQ(w.keys, (std::vector<std::string>{"bypass", "mix", "mix"}));
  EXPECT_EQ(w.values, (std::vector<std::string>{"b", "first", "second"}));
  state_map_destroy(parsed);
  state_map_destroy(m);
  std::free(file);
}

TEST(StateMapFile, EmptyMapHasNoFileAndEmptyBufferAnEmptyMap) {
  state_map* m = state_map_create();
  size_t size = 99;
  errno = 0;
  EXPECT_EQ(state_map_serialize(m, &size), nullptr);
  EXPECT_EQ(errno, EINVAL);
  state_map_destroy(m);

  state_map* parsed = state_map_parse("", 0);
  ASSERT_NE(parsed, nullptr);
  EXPECT_EQ(parsed->root, nullptr);
  state_map_destroy(parsed);
}

// Entries the reader could not give back are refused when writing, before anything is read
// from them (the long lengths below are never backed by memory).
TEST(StateMapFile, SerialiseRefusesUnreadableEntries) {
  struct Case {
    const char* what;
    uint64_t key_length, value_length;
  } const cases[] = {
      {"empty key", 0, 4},
      {"key of 2^32 bytes", uint64_t{1} << 32, 4},
      {"value of 2^32 bytes", 3, uint64_t{1} << 32},
  };
  for (const Case& c : cases) {
    const Files entries = {{"a", "1"}};
    state_map* m = map_of(entries);
    state_map_insert(m, "zzz", c.key_length, "1234", c.value_length);
    size_t size = 0;
    errno = 0;
    EXPECT_EQ(state_map_serialize(m, &size), nullptr) << c.what;
    EXPECT_EQ(errno, EINVAL) << c.what;
    state_map_destroy(m);
  }
}

TEST(StateMapFile, MalformedFilesAreRefused) {
  const std::string sound = map_file({{"mix", f32_bytes(1)}, {"position", f32_bytes(2)}});
  auto header = [](uint32_t k, uint32_t v) {
    std::string s;
    for (uint32_t x : {k, v})
      for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(x >> (8 * i)));
    return s;
  };
  struct Case {
    const char* what;
    std::string file;
  } const cases[] = {
      {"key length 0 in the third record", sound + map_file({{"", "1234"}})},
      {"trailing 1-byte fragment", sound + std::string(1, '\1')},
      {"trailing 7-byte fragment", sound + header(1, 1).substr(0, 7)},
      {"value runs past the end", sound + header(1, 5) + "k1234"},
      {"key runs past the end", sound + header(9, 0) + "key"},
      {"lengths summing past 2^32", sound + header(0xFFFFFFFFu, 0xFFFFFFFFu) + "kv"},
      {"lengths wrapping to a small 32-bit sum", sound + header(0xFFFFFFF8u, 9) + "k"},
  };
  for (const Case& c : cases) {
    errno = 0;
    state_map* m = state_map_parse(c.file.data(), c.file.size());
    EXPECT_EQ(m, nullptr) << c.what;
    EXPECT_EQ(errno, EINVAL) << c.what;
    state_map_destroy(m);
  }
  // A zero-length value is a sound record.
  std::string empty_value = sound + map_file({{"bypass", ""}});
  state_map* m = state_map_parse(empty_value.data(), empty_value.size());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(walk(m).keys.size(), 3u);
  state_map_destroy(m);
}

}  // namespace
