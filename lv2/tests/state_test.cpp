// Saving and restoring through the state interface: through lilv's state API as a real host
// does it (Linux), and through our own store and retrieve callbacks (both builds).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <lv2/atom/atom.h>

#include "state/state_archive.h"
#include "state/state_block.h"
#include "test_host.h"
#include "yawpa_settings.h"

#if defined(YAWPA_TEST_WITH_LILV)
#include <lilv/lilv.h>
#endif

namespace {


// The property under which the plug-in stores its state; put() files hand-made blocks under the
// same key.
constexpr const char* kStateUri = YAWPA_LV2_URI "#state_data";

// 32 valid engine values, each different from its default, bypass on.
std::vector<float> distinct_values() {
  std::vector<float> v(PARAM_INPUT_COUNT);
  for (uint32_t p = 0; p < PARAM_INPUT_COUNT; ++p) {
    const Lv2PortRow& r = lv2_port_rows[p];
    // The order matters: toggles and bypass are settled first, then integers get 13. The rest sit
    // at a fraction of their range that grows with the index, from 0.05 for parameter 0 to 0.918
    // for parameter 31, so they stay inside the limits.
    if (r.kind & (PARAM_FLAG_TOGGLE | PARAM_FLAG_BYPASS)) v[p] = 1.0f;
    else if (r.kind & PARAM_FLAG_INTEGER) v[p] = 13.0f;
    else v[p] = r.min + (r.max - r.min) * (0.05f + 0.028f * static_cast<float>(p));
    // Tests tell restored values from defaults by this difference, so a changed default that
    // happens to equal a test value is reported here.
    EXPECT_NE(v[p], r.def) << p;
  }
  return v;
}

// A block made by hand: the id and the parameter keys (one of them optionally left out).
std::vector<uint8_t> block_with(const char* id, const std::vector<float>& values, int skip = -1) {
  state_archive a;
  EXPECT_EQ(state_archive_init(&a), 0);
  // Only the id goes into the info map. Restores of such blocks succeed, so the format and sample
  // rate that a real save also writes are not required.
  state_map_insert(a.info, "id", 2, id, std::strlen(id));
  // With the default skip of -1 no index matches and each key is written.
  for (uint32_t p = 0; p < PARAM_INPUT_COUNT; ++p)
    if (static_cast<int>(p) != skip)
      state_map_insert(a.parameters, param_state_keys[p], std::strlen(param_state_keys[p]), &values[p], 4);
  size_t size = 0;
  uint8_t* block = state_archive_build(&a, &size);
  state_archive_free(&a);
  // The built block is separate from the archive, which is already freed. It is copied into the
  // vector and then released with free, since the caller owns it.
  std::vector<uint8_t> out(block, block + size);
  std::free(block);
  return out;
}

// Holds one activated instance with only its audio ports connected. Tests move values in through
// ports or a store, call run() to let the engine take them, and then read the engine directly.
class StateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(test_host_load(&host_, TEST_HOST_VIA, &why)) << why;
    // features_ is read here, so a derived fixture has to set it in its constructor, which runs
    // before SetUp.
    ASSERT_TRUE(test_host_instantiate(&host_, 44100.0, features_));
    // Audio only: every control port is unconnected unless a test connects it.
    host_.in.assign(64, 0.1f);
    host_.out.assign(64, 0.0f);
    host_.descriptor->connect_port(host_.handle, LV2_PORT_AUDIO_IN, host_.in.data());
    host_.descriptor->connect_port(host_.handle, LV2_PORT_AUDIO_OUT, host_.out.data());
    host_.descriptor->activate(host_.handle);
    state_ = test_host_state(&host_);
    ASSERT_NE(state_, nullptr);
  }
  // GoogleTest calls this even when an assertion in SetUp failed, so the host may be only partly
  // set up at this point.
  void TearDown() override { test_host_close(&host_); }

  Lv2Plugin* plugin() { return test_host_plugin(&host_); }
  void run() { host_.descriptor->run(host_.handle, 64); }
  // Returns a copy, so a test can keep it and compare it with the engine after later blocks.
  std::vector<float> engine_values() {
    return std::vector<float>(plugin()->engine.values, plugin()->engine.values + PARAM_INPUT_COUNT);
  }
  // The port keeps pointing at this element of controls, so a later write to controls reaches the
  // plug-in at its next run without connecting again.
  void connect_control(uint32_t param, float value) {
    host_.controls[3 + param] = value;
    host_.descriptor->connect_port(host_.handle, 3 + param, &host_.controls[3 + param]);
  }
  // The store travels through the host handle argument to state_store_fn; no extra features are
  // passed.
  LV2_State_Status save(StateStore* store) { return state_->save(host_.handle, state_store_fn, store, 0, nullptr); }
  LV2_State_Status restore(StateStore* store) {
    return state_->restore(host_.handle, state_retrieve_fn, store, 0, nullptr);
  }
  // Acts as a host that already holds a saved property. A second put on the same store replaces
  // the first block.
  void put(StateStore* store, const std::vector<uint8_t>& block) {
    auto& item = store->items[urid_of(&host_.urids, kStateUri)];
    item.value = block;
    item.type = urid_of(&host_.urids, LV2_ATOM__Chunk);
    item.flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
  }
  // Moves the engine to the given values through the ports, then disconnects them again.
  void set_through_ports(const std::vector<float>& v) {
    // The port for bypass has the opposite sense of the engine value: bypass 1 is sent as 0, and
    // bypass 0 as 1.
    for (uint32_t p = 0; p < PARAM_INPUT_COUNT; ++p)
      connect_control(p, p == PARAM_BYPASS ? (v[p] > 0 ? 0.0f : 1.0f) : v[p]);
    // Ports are read while a block is processed, so this run has to come before they are
    // disconnected.
    run();
    // Left connected, the ports would compete with the values a test restores later; see
    // ConnectedPortsOverrideRestoredValuesOnlyWhereTheyDiffer.
    for (uint32_t port = LV2_PORT_FIRST_INPUT; port < LV2_PORT_FIRST_OUTPUT; ++port)
      host_.descriptor->connect_port(host_.handle, port, nullptr);
  }

  uint32_t features_ = FEATURE_ALL;
  TestHost host_;
  const LV2_State_Interface* state_ = nullptr;
};

TEST_F(StateTest, SaveStoresOnePortableChunkHoldingTheEngineValues) {
  const std::vector<float> v = distinct_values();
  set_through_ports(v);
  // Exact equality is intended: the values are already valid, so the port conversion must leave
  // them untouched.
  ASSERT_EQ(engine_values(), v);
  StateStore store;
  ASSERT_EQ(save(&store), LV2_STATE_SUCCESS);
  EXPECT_EQ(store.store_calls, 1);
  ASSERT_EQ(store.items.size(), 1u);
  const auto& [key, item] = *store.items.begin();
  EXPECT_EQ(key, urid_of(&host_.urids, kStateUri));
  EXPECT_EQ(item.type, urid_of(&host_.urids, LV2_ATOM__Chunk));
  // The value 3 is LV2_STATE_IS_POD (1) together with LV2_STATE_IS_PORTABLE (2).
  EXPECT_EQ(item.flags, 3u);
  float stored[PARAM_INPUT_COUNT];
  // Reads the stored bytes back with the function that validates a block, which returns 0 on
  // success.
  ASSERT_EQ(state_block_accept(item.value.data(), item.value.size(), stored), 0);
  EXPECT_EQ(std::vector<float>(stored, stored + PARAM_INPUT_COUNT), v);
  // The content says who wrote it and at which rate.
  state_archive a;
  ASSERT_EQ(state_archive_load(&a, item.value.data(), item.value.size()), 0);
  uint64_t length = 0;
  const void* format = state_map_find(a.info, "format", 6, &length);
  ASSERT_NE(format, nullptr);
  // The text is built from the stored length, so it does not depend on a terminating zero.
  EXPECT_EQ(std::string(static_cast<const char*>(format), length), "lv2");
  const void* rate = state_map_find(a.info, "sample_rate", 11, &length);
  ASSERT_TRUE(rate && length == 4);
  float fs;
  // Copied bytewise because the pointer leads into the archive's data, where alignment for a float
  // is not guaranteed.
  std::memcpy(&fs, rate, 4);
  EXPECT_EQ(fs, 44100.0f);
  state_archive_free(&a);
}

// Restore only stages the values; the next processed block moves them into the engine. This
// follows one set of values through save, reset, restore, a second save and that block.
TEST_F(StateTest, ARestoredStateReachesAFreshInstanceWithTheNextBlock) {
  const std::vector<float> v = distinct_values();
  set_through_ports(v);
  StateStore store;
  ASSERT_EQ(save(&store), LV2_STATE_SUCCESS);

  host_.descriptor->activate(host_.handle);  // back to the defaults
  const std::vector<float> defaults = engine_values();
  // Without this the later comparison with the defaults would prove nothing.
  ASSERT_NE(defaults, v);
  ASSERT_EQ(restore(&store), LV2_STATE_SUCCESS);
  EXPECT_EQ(engine_values(), defaults);  // not before the block
  // A save before that block already holds the restored values: nothing is lost in between.
  StateStore again;
  // The engine still has the defaults here, so the saved values must come from the staged ones.
  ASSERT_EQ(save(&again), LV2_STATE_SUCCESS);
  float resaved[PARAM_INPUT_COUNT];
  const auto& item = again.items.begin()->second;
  ASSERT_EQ(state_block_accept(item.value.data(), item.value.size(), resaved), 0);
  EXPECT_EQ(std::vector<float>(resaved, resaved + PARAM_INPUT_COUNT), v);
  run();
  EXPECT_EQ(engine_values(), v);
  EXPECT_EQ(std::vector<float>(plugin()->latest_values, plugin()->latest_values + 32), v);
  EXPECT_EQ(plugin()->engine.bypass_target, 0.0f);  // stored bypass 1 stays bypassed, port 34 unconnected
}

TEST_F(StateTest, RestoreConvertsStoredValuesLikeThePortsButWithoutInvertingBypass) {
  std::vector<float> v(PARAM_INPUT_COUNT);
  for (uint32_t p = 0; p < PARAM_INPUT_COUNT; ++p) v[p] = lv2_port_rows[p].def;
  // An integer parameter rounds to the nearest whole number, so 7.6 becomes 8.
  v[PARAM_LFO_SYNC_RATE] = 7.6f;
  // Values outside the range are clamped: 250 becomes 100 here, and the skew of -300 below becomes
  // -100.
  v[PARAM_MIX] = 250.0f;
  // A toggle counts as on for this value although it is below one half, so it is not rounded.
  v[PARAM_MID_ON] = 0.3f;
  v[PARAM_BYPASS] = 0.7f;
  v[PARAM_LFO_SKEW] = -300.0f;
  StateStore store;
  put(&store, block_with(STATE_PLUGIN_ID, v));
  ASSERT_EQ(restore(&store), LV2_STATE_SUCCESS);
  run();
  EXPECT_EQ(plugin()->engine.values[PARAM_LFO_SYNC_RATE], 8.0f);
  EXPECT_EQ(plugin()->engine.values[PARAM_MIX], 100.0f);
  EXPECT_EQ(plugin()->engine.values[PARAM_MID_ON], 1.0f);
  EXPECT_EQ(plugin()->engine.values[PARAM_BYPASS], 1.0f);
  EXPECT_EQ(plugin()->engine.values[PARAM_LFO_SKEW], -100.0f);
  // The second pass checks the other direction, since a bypass stuck at 1 would have satisfied the
  // first.
  v[PARAM_BYPASS] = 0.0f;
  put(&store, block_with(STATE_PLUGIN_ID, v));
  ASSERT_EQ(restore(&store), LV2_STATE_SUCCESS);
  run();
  EXPECT_EQ(plugin()->engine.values[PARAM_BYPASS], 0.0f);
}

// The format name and the rate in a block are information only: this one says "vst3" and 96000,
// the instance runs at 44100, and its values are accepted all the same.
TEST_F(StateTest, ABlockWrittenByTheOtherFormatRestores) {
  const std::vector<float> v = distinct_values();
  size_t size = 0;
  uint8_t* block = state_block_save("vst3", 96000.0f, v.data(), &size);
  ASSERT_NE(block, nullptr);
  StateStore store;
  put(&store, std::vector<uint8_t>(block, block + size));
  // state_block_save hands over an allocated block, which is released once put has its own copy.
  std::free(block);
  ASSERT_EQ(restore(&store), LV2_STATE_SUCCESS);
  run();
  EXPECT_EQ(engine_values(), v);
}

// Covers the three cases after a restore: a connected port that disagrees with the state wins, one
// that agrees changes nothing, and an unconnected one leaves the restored value in place.
TEST_F(StateTest, ConnectedPortsOverrideRestoredValuesOnlyWhereTheyDiffer) {
  connect_control(PARAM_POSITION, 50.0f);  // stays at 50 while the state says 80
  connect_control(PARAM_MIX, 20.0f);       // already holds what the state says
  // Lets the plug-in take in both port values before the state arrives.
  run();
  std::vector<float> v = distinct_values();
  // Both entries replace those of distinct_values, so that one port disagrees with the state (50
  // against 80) and the other agrees (20).
  v[PARAM_POSITION] = 80.0f;
  v[PARAM_MIX] = 20.0f;
  StateStore store;
  put(&store, block_with(STATE_PLUGIN_ID, v));
  ASSERT_EQ(restore(&store), LV2_STATE_SUCCESS);
  run();
  EXPECT_EQ(plugin()->engine.values[PARAM_POSITION], 50.0f);
  EXPECT_EQ(plugin()->engine.values[PARAM_MIX], 20.0f);
  EXPECT_EQ(plugin()->engine.values[PARAM_LFO_SKEW], v[PARAM_LFO_SKEW]);  // unconnected: restored
  // The port that matched keeps the restored value until the host moves it.
  host_.controls[3 + PARAM_MIX] = 30.0f;
  run();
  EXPECT_EQ(plugin()->engine.values[PARAM_MIX], 30.0f);
}

TEST_F(StateTest, RefusedBlocksChangeNothing) {
  const std::vector<float> before = distinct_values();
  set_through_ports(before);
  std::vector<float> other(PARAM_INPUT_COUNT);
  // The refused blocks carry the defaults, which differ from the current values in each parameter,
  // so a single value slipping through would show.
  for (uint32_t p = 0; p < PARAM_INPUT_COUNT; ++p) other[p] = lv2_port_rows[p].def;
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
  };
  std::vector<uint8_t> not_a_block(100, 'x');
  // Each case breaks one condition: the id must match in full length as well as content, the two
  // parameter keys tried here may not be left out, and the bytes must form an archive.
  const Case cases[] = {
      {"a foreign id", block_with("korvo-yawpb", other)},
      {"the id with one more byte", block_with(STATE_PLUGIN_ID "x", other)},
      {"no toe_age", block_with(STATE_PLUGIN_ID, other, PARAM_TOE_AGE)},
      {"no bypass", block_with(STATE_PLUGIN_ID, other, PARAM_BYPASS)},
      {"not an archive", not_a_block},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    StateStore store;
    put(&store, c.block);
    EXPECT_EQ(restore(&store), LV2_STATE_ERR_UNKNOWN) << c.what;
    EXPECT_FALSE(plugin()->reload_staged) << c.what;
    // Staged values would only show after a block, so the engine is checked after running one.
    run();
    EXPECT_EQ(engine_values(), before) << c.what;
  }
  EXPECT_TRUE(host_.log.messages.empty());  // refusals are silent
}

// A host's default state or a preset of port values has no property of ours: the ports carry
// it, and restoring it is no error.
TEST_F(StateTest, AStateWithoutOurPropertyRestoresQuietlyAndChangesNothing) {
  const std::vector<float> before = distinct_values();
  set_through_ports(before);
  // One store has no property at all, the other has one under a foreign key. Both differ from the
  // "empty" case above, where our property exists but holds no bytes and is refused.
  StateStore empty, other;
  other.items[urid_of(&host_.urids, "urn:yawpa:test-other-property")].value = {1, 2, 3, 4};
  for (StateStore* store : {&empty, &other}) {
    EXPECT_EQ(restore(store), LV2_STATE_SUCCESS);
    EXPECT_FALSE(plugin()->reload_staged);
    run();
    EXPECT_EQ(engine_values(), before);
  }
  EXPECT_TRUE(host_.log.messages.empty());
}

// The plug-in reports its own general error rather than passing on the one from the host, and it
// does not try to store again.
TEST_F(StateTest, AFailingStoreFailsTheSave) {
  StateStore store;
  store.store_result = LV2_STATE_ERR_NO_SPACE;
  EXPECT_EQ(save(&store), LV2_STATE_ERR_UNKNOWN);
  EXPECT_EQ(store.store_calls, 1);
}

// Before activation a save must already find the defaults in place, since a host may save an
// instance it has never run.
TEST_F(StateTest, SavingBeforeActivationWritesTheDefaults) {
  TestHost fresh;
  fresh.urids.ids = host_.urids.ids;
  fresh.urids.uris = host_.urids.uris;
  std::string why;
  ASSERT_TRUE(test_host_load(&fresh, TEST_HOST_VIA, &why)) << why;
  // There is deliberately no activate call after this line.
  ASSERT_TRUE(test_host_instantiate(&fresh, 48000.0, FEATURE_ALL));
  StateStore store;
  ASSERT_EQ(test_host_state(&fresh)->save(fresh.handle, state_store_fn, &store, 0, nullptr), LV2_STATE_SUCCESS);
  float stored[PARAM_INPUT_COUNT];
  const auto& item = store.items.begin()->second;
  ASSERT_EQ(state_block_accept(item.value.data(), item.value.size(), stored), 0);
  for (uint32_t p = 0; p < PARAM_INPUT_COUNT; ++p) EXPECT_EQ(stored[p], lv2_port_rows[p].def) << p;
  test_host_close(&fresh);
}

class StateWithoutMapTest : public StateTest {
 protected:
  // Only logging is offered, so the plug-in has no way to map URIs to numbers but can still report
  // the problem.
  StateWithoutMapTest() { features_ = FEATURE_LOG; }
};

TEST_F(StateWithoutMapTest, SaveAndRestoreRefuseAndSaySo) {
  // Drops whatever was logged while the instance was created, so that the count below covers just
  // the save and the restore.
  host_.log.messages.clear();
  StateStore store;
  EXPECT_EQ(save(&store), LV2_STATE_ERR_UNKNOWN);
  // The save gives up before it reaches the host's callback, as it has no key to store under.
  EXPECT_EQ(store.store_calls, 0);
  EXPECT_EQ(restore(&store), LV2_STATE_ERR_UNKNOWN);
  ASSERT_EQ(host_.log.messages.size(), 2u);
  EXPECT_EQ(host_.log.messages[0].second, "Host is trying to store state but didn't provide URID map\n");
  EXPECT_EQ(host_.log.messages[1].second, "Host is trying to restore state but didn't provide URID map\n");
  // A refused restore leaves nothing staged and does not mark the engine as out of step.
  EXPECT_FALSE(plugin()->reload_staged);
  EXPECT_TRUE(plugin()->engine_synced);
}

#if defined(YAWPA_TEST_WITH_LILV)
// lilv's own state code as the host: snapshot the instance (ports and the state property),
// write it out as Turtle, read it back and restore it into a new instance.
const void* get_port_value(const char* symbol, void* user_data, uint32_t* size, uint32_t* type) {
  // Finds a control by its port symbol for lilv. The symbols equal the state keys except for
  // bypass, whose port is called "enabled".
  auto* h = static_cast<TestHost*>(user_data);
  for (uint32_t p = 0; p < PARAM_INPUT_COUNT; ++p) {
    const char* s = p == PARAM_BYPASS ? "enabled" : param_state_keys[p];
    if (std::strcmp(s, symbol) == 0) {
      *size = sizeof(float);
      *type = urid_of(&h->urids, LV2_ATOM__Float);
      // Points into the host's own controls, so lilv must not free it and the host has to outlive
      // the call.
      return &h->controls[3 + p];
    }
  }
  *size = 0;
  *type = 0;
  // An unknown symbol gives null with size and type 0.
  return nullptr;
}

void set_port_value(const char* symbol, void* user_data, const void* value, uint32_t size, uint32_t type) {
  auto* h = static_cast<TestHost*>(user_data);
  // Values that are not a single atom float are ignored, leaving the control as it was.
  if (size != sizeof(float) || type != urid_of(&h->urids, LV2_ATOM__Float)) return;
  for (uint32_t p = 0; p < PARAM_INPUT_COUNT; ++p) {
    const char* s = p == PARAM_BYPASS ? "enabled" : param_state_keys[p];
    if (std::strcmp(s, symbol) == 0) std::memcpy(&h->controls[3 + p], value, sizeof(float));
  }
}

// What jalv does at every start with the plug-in's default state, and any host with a preset of
// port values: lilv calls restore with no property of ours in it.
TEST(LilvState, APresetOfPortValuesRestoresQuietly) {
  TestHost h;
  std::string why;
  ASSERT_TRUE(test_host_load(&h, LoadVia::Lilv, &why)) << why;
  ASSERT_TRUE(test_host_instantiate(&h, 48000.0, FEATURE_ALL));
  // Every port is connected, so a value written by set_port_value reaches the plug-in with the
  // next run.
  test_host_connect_all(&h, 64);
  h.descriptor->activate(h.handle);
  const std::string preset =
      "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
      "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
      "<urn:yawpa:test-preset> a pset:Preset ;\n"
      "\tlv2:appliesTo <" YAWPA_LV2_URI "> ;\n"
      "\tlv2:port [ lv2:symbol \"mix\" ; pset:value 25.0 ] .\n";
  LilvState* state = lilv_state_new_from_string(static_cast<LilvWorld*>(h.lilv_world), &h.urids.map, preset.c_str());
  ASSERT_NE(state, nullptr);
  // lilv passes the preset's mix value to set_port_value and also calls the plug-in's restore,
  // which finds no property of its own.
  lilv_state_restore(state, static_cast<LilvInstance*>(h.lilv_instance), set_port_value, &h, 0, h.features.data());
  lilv_state_free(state);
  h.descriptor->run(h.handle, 64);
  EXPECT_EQ(test_host_plugin(&h)->engine.values[PARAM_MIX], 25.0f);
  // The 25 must have come through the port and not through a staged state.
  EXPECT_FALSE(test_host_plugin(&h)->reload_staged);
  // Any message in the log fails the test and is shown in the output.
  for (const auto& [level, text] : h.log.messages) ADD_FAILURE() << "logged: " << text;
  test_host_close(&h);
}

TEST(LilvState, ASnapshotThroughTurtleRestoresAllValues) {
  const std::vector<float> v = distinct_values();
  TestHost a;
  std::string why;
  ASSERT_TRUE(test_host_load(&a, LoadVia::Lilv, &why)) << why;
  ASSERT_TRUE(test_host_instantiate(&a, 48000.0, FEATURE_ALL));
  test_host_connect_all(&a, 64);
  // The controls hold the inverted bypass, as in set_through_ports, so the snapshot's port value
  // and its state property differ for that parameter.
  for (uint32_t p = 0; p < PARAM_INPUT_COUNT; ++p)
    a.controls[3 + p] = p == PARAM_BYPASS ? (v[p] > 0 ? 0.0f : 1.0f) : v[p];
  a.descriptor->activate(a.handle);
  // The snapshot is taken after a block, once the engine has the port values.
  a.descriptor->run(a.handle, 64);

  auto* world = static_cast<LilvWorld*>(a.lilv_world);
  auto* plugin = static_cast<const LilvPlugin*>(a.lilv_plugin);
  // The null arguments are directories for files; this state consists of values and one property,
  // so none is needed.
  LilvState* snapshot = lilv_state_new_from_instance(plugin, static_cast<LilvInstance*>(a.lilv_instance),
                                                     &a.urids.map, nullptr, nullptr, nullptr, nullptr,
                                                     get_port_value, &a, 0, nullptr);
  ASSERT_NE(snapshot, nullptr);
  // The text is a separate allocation, so it stays valid after the snapshot is freed and is
  // released later with lilv_free.
  char* text = lilv_state_to_string(world, &a.urids.map, &a.urids.unmap, snapshot, "urn:yawpa:test-state", nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_NE(std::string(text).find("state_data"), std::string::npos);
  lilv_state_free(snapshot);

  TestHost b;
  b.urids.ids = a.urids.ids;
  b.urids.uris = a.urids.uris;
  ASSERT_TRUE(test_host_load(&b, LoadVia::Lilv, &why)) << why;
  ASSERT_TRUE(test_host_instantiate(&b, 48000.0, FEATURE_ALL));
  // Only audio connected and no port callback: the values can come from the state property
  // alone.
  b.in.assign(64, 0.0f);
  b.out.assign(64, 0.0f);
  b.descriptor->connect_port(b.handle, LV2_PORT_AUDIO_IN, b.in.data());
  b.descriptor->connect_port(b.handle, LV2_PORT_AUDIO_OUT, b.out.data());
  b.descriptor->activate(b.handle);
  LilvState* loaded = lilv_state_new_from_string(static_cast<LilvWorld*>(b.lilv_world), &b.urids.map, text);
  ASSERT_NE(loaded, nullptr);
  // The snapshot carries the port values as well, as the host saw them.
  lilv_state_emit_port_values(loaded, set_port_value, &b);
  // Exact equality shows that writing the numbers as text and reading them back lost no precision.
  for (uint32_t p = 0; p < PARAM_INPUT_COUNT; ++p) EXPECT_EQ(b.controls[3 + p], a.controls[3 + p]) << p;
  // With a null port callback lilv restores the property alone. The controls filled above are not
  // connected, so they cannot influence the result.
  lilv_state_restore(loaded, static_cast<LilvInstance*>(b.lilv_instance), nullptr, nullptr, 0, b.features.data());
  lilv_state_free(loaded);
  lilv_free(text);
  // Restored values are staged until a block is processed, so the comparison has to follow this
  // run.
  b.descriptor->run(b.handle, 64);
  const Lv2Plugin* pb = test_host_plugin(&b);
  EXPECT_EQ(std::vector<float>(pb->engine.values, pb->engine.values + PARAM_INPUT_COUNT), v);
  test_host_close(&b);
  test_host_close(&a);
}
#endif

}  // namespace
