// The library as a host scans it: the entry record, repeated init and deinit, the factory and
// its one descriptor, creating instances, and the ports and parameters an instance reports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "clap_host.h"
#include "dsp/params.h"
#include "yawpa_settings.h"

namespace {

TEST(ClapEntry, VersionAndRepeatedInitAndDeinit) {
  HostLibrary l;
  ASSERT_TRUE(host_library_load(&l, host_clap_path()));
  const clap_plugin_entry* e = l.entry;
  EXPECT_EQ(1u, e->clap_version.major);
  EXPECT_EQ(2u, e->clap_version.minor);
  // Hosts may init several times (one per scan and per use) and must get true each time; the
  // factory stays usable until the last deinit.
  ASSERT_TRUE(e->init(host_clap_path()));
  ASSERT_TRUE(e->init(host_clap_path()));
  e->deinit();
  const auto* f = static_cast<const clap_plugin_factory*>(e->get_factory(CLAP_PLUGIN_FACTORY_ID));
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(1u, f->get_plugin_count(f));
  e->deinit();
  e->deinit();  // one too many: ignored
  ASSERT_TRUE(e->init(nullptr));
  e->deinit();
  EXPECT_EQ(nullptr, e->get_factory("clap.preset-discovery-factory/2"));
  EXPECT_EQ(nullptr, e->get_factory(nullptr));
  host_library_unload(&l);
}

TEST(ClapFactory, DescriptorNamesThePlugin) {
  const clap_plugin_factory* f = host_shared_factory();
  ASSERT_NE(nullptr, f);
  ASSERT_EQ(1u, f->get_plugin_count(f));
  EXPECT_EQ(nullptr, f->get_plugin_descriptor(f, 1));
  const clap_plugin_descriptor* d = f->get_plugin_descriptor(f, 0);
  ASSERT_NE(nullptr, d);
  EXPECT_STREQ(YAWPA_CLAP_ID, d->id);
  EXPECT_STREQ("digital.korvo.yawpa", d->id);
  EXPECT_STREQ("Yawpa", d->name);
  EXPECT_STREQ(YAWPA_PROJECT_VERSION, d->version);
  for (const char* field : {d->vendor, d->url, d->manual_url, d->support_url, d->description}) {
    EXPECT_NE(nullptr, field);
  }
  std::set<std::string> features;
  for (const char* const* f2 = d->features; *f2; ++f2) features.insert(*f2);
  EXPECT_EQ((std::set<std::string>{"audio-effect", "filter", "mono"}), features);
}

TEST(ClapFactory, CreatesOnlyItsOwnIdForAHost) {
  const clap_plugin_factory* f = host_shared_factory();
  ASSERT_NE(nullptr, f);
  ClapTestHost h;
  clap_test_host_init(&h);
  EXPECT_EQ(nullptr, f->create_plugin(f, &h.host, "digital.korvo.other"));
  EXPECT_EQ(nullptr, f->create_plugin(f, &h.host, nullptr));
  EXPECT_EQ(nullptr, f->create_plugin(f, nullptr, YAWPA_CLAP_ID));
  clap_host old = h.host;
  old.clap_version = {0, 9, 0};
  EXPECT_EQ(nullptr, f->create_plugin(f, &old, YAWPA_CLAP_ID));
  const clap_plugin* p = f->create_plugin(f, &h.host, YAWPA_CLAP_ID);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(f->get_plugin_descriptor(f, 0), p->desc);
  // A host without any extension still gets a working instance.
  h.offer_extensions = false;
  EXPECT_TRUE(p->init(p));
  EXPECT_EQ(nullptr, p->get_extension(p, "clap.unknown"));
  EXPECT_EQ(nullptr, p->get_extension(p, nullptr));
  p->destroy(p);
}

TEST(ClapPorts, OneMonoPairAndOneMidiInput) {
  ClapTestHost h;
  clap_test_host_init(&h);
  TestPlugin t;
  ASSERT_TRUE(test_plugin_create(&t, &h));
  for (bool input : {true, false}) {
    ASSERT_EQ(1u, t.audio_ports->count(t.plugin, input));
    clap_audio_port_info info;
    ASSERT_TRUE(t.audio_ports->get(t.plugin, 0, input, &info));
    EXPECT_EQ(1u, info.channel_count);
    EXPECT_EQ(uint32_t{CLAP_AUDIO_PORT_IS_MAIN}, info.flags);
    EXPECT_STREQ("mono", info.port_type);
    EXPECT_EQ(0u, info.in_place_pair);
    EXPECT_EQ(0u, info.id);
    EXPECT_FALSE(t.audio_ports->get(t.plugin, 1, input, &info));
  }
  ASSERT_EQ(1u, t.note_ports->count(t.plugin, true));
  EXPECT_EQ(0u, t.note_ports->count(t.plugin, false));
  clap_note_port_info note;
  ASSERT_TRUE(t.note_ports->get(t.plugin, 0, true, &note));
  EXPECT_EQ(uint32_t{CLAP_NOTE_DIALECT_MIDI}, note.supported_dialects);
  EXPECT_EQ(uint32_t{CLAP_NOTE_DIALECT_MIDI}, note.preferred_dialect);
  EXPECT_FALSE(t.note_ports->get(t.plugin, 0, false, &note));
  ASSERT_TRUE(t.plugin->activate(t.plugin, 48000, 1, 4096));
  EXPECT_EQ(0u, t.latency->get(t.plugin));
  test_plugin_destroy(&t, true);
}

// Every parameter as the table has it: ids, plain ranges, defaults, names, groups and flags.
TEST(ClapParams, EveryParameterDescribed) {
  ClapTestHost h;
  clap_test_host_init(&h);
  TestPlugin t;
  ASSERT_TRUE(test_plugin_create(&t, &h));
  ASSERT_EQ(uint32_t{PARAM_COUNT}, t.params->count(t.plugin));
  std::set<clap_id> ids;
  int bypasses = 0;
  for (uint32_t i = 0; i < PARAM_COUNT; ++i) {
    clap_param_info info;
    ASSERT_TRUE(t.params->get_info(t.plugin, i, &info));
    const ParamRange* r = param_range(i);
    EXPECT_EQ(param_infos[i].id, info.id) << i;
    ids.insert(info.id);
    EXPECT_STREQ(param_infos[i].title, info.name) << i;
    EXPECT_EQ(r->min, info.min_value) << i;
    EXPECT_EQ(r->max, info.max_value) << i;
    EXPECT_EQ(r->def, info.default_value) << i;
    EXPECT_EQ(nullptr, info.cookie);
    const bool output = i >= PARAM_INPUT_COUNT;
    EXPECT_EQ(output, (info.flags & CLAP_PARAM_IS_READONLY) != 0) << i;
    EXPECT_EQ(!output, (info.flags & CLAP_PARAM_IS_AUTOMATABLE) != 0) << i;
    const bool whole = !output && (r->flags & (PARAM_FLAG_TOGGLE | PARAM_FLAG_INTEGER | PARAM_FLAG_BYPASS));
    EXPECT_EQ(whole, (info.flags & CLAP_PARAM_IS_STEPPED) != 0) << i;
    if (info.flags & CLAP_PARAM_IS_BYPASS) {
      ++bypasses;
      EXPECT_EQ(uint32_t{PARAM_BYPASS}, i);
      EXPECT_EQ(0.0, info.min_value);
      EXPECT_EQ(1.0, info.max_value);
    }
    EXPECT_EQ(0u, info.flags & CLAP_PARAM_IS_ENUM) << i;
    double value = -1;
    ASSERT_TRUE(t.params->get_value(t.plugin, info.id, &value));
    EXPECT_EQ(static_cast<float>(r->def), static_cast<float>(value)) << i;
  }
  EXPECT_EQ(size_t{PARAM_COUNT}, ids.size());
  EXPECT_EQ(1, bypasses);
  clap_param_info info;
  EXPECT_FALSE(t.params->get_info(t.plugin, PARAM_COUNT, &info));
  double value = 0;
  EXPECT_FALSE(t.params->get_value(t.plugin, 12345, &value));
  test_plugin_destroy(&t, false);
}

// The groups and the modulatable set, as the README states them.
TEST(ClapParams, GroupsAndModulation) {
  ClapTestHost h;
  clap_test_host_init(&h);
  TestPlugin t;
  ASSERT_TRUE(test_plugin_create(&t, &h));
  struct Row {
    uint32_t index;
    const char* module;
    bool modulatable;
  } rows[] = {
      {PARAM_POSITION, "", true},         {PARAM_MIX, "", true},          {PARAM_HEEL_JAW, "Heel", true},
      {PARAM_HEEL_AGE, "Heel", true},     {PARAM_MID_ON, "Mid", false},   {PARAM_MID_COLOR, "Mid", true},
      {PARAM_TOE_TONGUE, "Toe", true},    {PARAM_LFO_ON, "LFO", false},   {PARAM_LFO_AMOUNT, "LFO", false},
      {PARAM_LFO_SYNC_PHASE, "LFO", false}, {PARAM_ENV_AMOUNT, "Envelope", false},
      {PARAM_BYPASS, "", false},          {PARAM_OUT_ENV, "Outputs", false},
  };
  for (const Row& r : rows) {
    clap_param_info info;
    ASSERT_TRUE(t.params->get_info(t.plugin, r.index, &info));
    EXPECT_STREQ(r.module, info.module) << r.index;
    EXPECT_EQ(r.modulatable, (info.flags & CLAP_PARAM_IS_MODULATABLE) != 0) << r.index;
  }
  test_plugin_destroy(&t, false);
}

}  // namespace
