// The edit controller through its interface table: the parameter descriptions, the value
// texts in both directions (hostile values included), stored values, restored states and the
// component handler's references.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "host.h"
#include "state/state_block.h"
#include "vst3/vst3_view.h"

namespace {

// Gives each test a controller of its own from the shared module, so stored values and handlers do
// not carry over from one test to the next. The tests call through the table t, as a host would,
// and pass c as the object.
class Controller : public ::testing::Test {
 protected:
  void SetUp() override {
    module = host_shared_module();
    // A failed ASSERT leaves SetUp at once and gtest skips the test body, but TearDown still runs,
    // which is why it checks c for null.
    ASSERT_NE(nullptr, module) << "cannot load " << host_module_path();
    c = controller_new(module);
    ASSERT_NE(nullptr, c);
    t = c->table;
  }
  void TearDown() override {
    if (c) controller_delete(c);
  }

  std::u16string text(uint32_t index, double normalized) {
    vst3_char16 s[128];
    EXPECT_EQ(VST3_OK, t->get_param_string_by_value(c, param_id(index), normalized, s));
    return std::u16string(s);
  }
  double value(uint32_t index, const std::u16string& s) {
    // The interface takes a writable pointer, so the text is copied first.
    std::u16string copy = s;
    // Lies outside 0..1, so a call that reports success without writing its result is noticed by
    // the callers' range checks.
    double n = -99;
    EXPECT_EQ(VST3_OK, t->get_param_value_by_string(c, param_id(index), copy.data(), &n));
    return n;
  }

  HostModule* module = nullptr;
  Vst3EditController* c = nullptr;
  const Vst3EditControllerTable* t = nullptr;
};

TEST_F(Controller, DescribesThirtySixParametersAsAValidatorExpects) {
  ASSERT_EQ(36, t->get_parameter_count(c));
  Vst3ParameterInfo info;
  // Valid indices are 0 to 35, so 36 and -1 are the nearest ones outside on either side.
  EXPECT_EQ(VST3_FALSE, t->get_parameter_info(c, 36, &info));
  EXPECT_EQ(VST3_FALSE, t->get_parameter_info(c, -1, &info));
  // A set drops duplicates, so two parameters sharing an id would leave fewer than 36 entries at
  // the end.
  std::set<uint32_t> ids;
  int bypasses = 0;
  for (int32_t i = 0; i < 36; ++i) {
    ASSERT_EQ(VST3_OK, t->get_parameter_info(c, i, &info));
    ids.insert(info.id);
    // Keeps the top bit of the id clear.
    EXPECT_LE(info.id, 0x7FFFFFFFu);
    EXPECT_NE(0, info.title[0]);
    EXPECT_GE(info.default_normalized_value, 0.0);
    EXPECT_LE(info.default_normalized_value, 1.0);
    EXPECT_EQ(0, info.unit_id);
    // A read-only parameter is an output, which a host must not be invited to automate.
    EXPECT_FALSE((info.flags & VST3_PARAM_CAN_AUTOMATE) && (info.flags & VST3_PARAM_IS_READ_ONLY)) << i;
    if (info.flags & VST3_PARAM_IS_BYPASS) ++bypasses;
  }
  EXPECT_EQ(36u, ids.size());
  EXPECT_EQ(1, bypasses);

  // Spot checks with literal values. A step count of 23 means 24 positions, and the sync rate's
  // default 0.3043... is 7/23, the eighth of them. In flags, 1 is automatable, 2 is read-only and
  // 0x10001 is automatable plus the bypass mark.
  struct Row {
    int32_t index;
    uint32_t id;
    const char16_t *title, *short_title, *units;
    int32_t steps;
    double default_normalized;
    int32_t flags;
  } rows[] = {
      {0, 0x4F77E269, u"Position", u"Position", u"%", 0, 0.5, 1},
      {12, 0x4502FCA8, u"Mid age", u"Mid age", u"%", 0, 1.0, 1},
      {24, 0x63696A49, u"LFO free rate", u"LFO free rate", u"Hz", 0, 0.5, 1},
      {25, 0x6C5D8C9A, u"LFO sync rate", u"LFO sync rate", u"", 23, 0.30434782608695654, 1},
      {31, 0x08FC0058, u"Bypass", u"Bypass", u"", 1, 0.0, 0x10001},
      {32, 0x7CE7DBA6, u"Modulated position", u"Mod position", u"%", 0, 0.5, 2},
      {34, 0x1E6DDC04, u"LFO output", u"LFO out", u"", 0, 0.5, 2},
  };
  for (const Row& r : rows) {
    ASSERT_EQ(VST3_OK, t->get_parameter_info(c, r.index, &info));
    EXPECT_EQ(r.id, info.id) << r.index;
    EXPECT_EQ(std::u16string(r.title), std::u16string(info.title)) << r.index;
    EXPECT_EQ(std::u16string(r.short_title), std::u16string(info.short_title)) << r.index;
    EXPECT_EQ(std::u16string(r.units), std::u16string(info.units)) << r.index;
    EXPECT_EQ(r.steps, info.step_count) << r.index;
    EXPECT_DOUBLE_EQ(r.default_normalized, info.default_normalized_value) << r.index;
    EXPECT_EQ(r.flags, info.flags) << r.index;
  }
}

TEST_F(Controller, WritesValueTextsWithTwoTruncatedDecimals) {
  // Linear ranges give -100 + 0.25 * 200 = -50 for the LFO bias, while the attack runs
  // logarithmically from 1 to 1000, so 0.5 gives the square root of 1000. Truncation goes towards
  // zero for negative values too: -0.78125 becomes -0.78.
  struct Case {
    uint32_t index;
    double normalized;
    const char16_t* text;
  } cases[] = {
      {PARAM_POSITION, 0.5, u"50.00"},
      {PARAM_LFO_BIAS, 0.0, u"-100.00"},
      {PARAM_ENV_ATTACK, 0.5, u"31.62"},  // 31.6227766: truncated, not rounded
      {PARAM_HEEL_JAW, param_infos[PARAM_HEEL_JAW].default_normalized, u"12.42"},
      {PARAM_POSITION, 1.0, u"100.00"},
      {PARAM_POSITION, 0.0, u"0.00"},
      {PARAM_LFO_FREE_RATE, 0.0, u"0.20"},
      {PARAM_LFO_BIAS, 0.25, u"-50.00"},
      {PARAM_ENV_AMOUNT, 127.0 / 256, u"-0.78"},  // -0.78125
      {PARAM_OUT_ENV, 1.75, u"2.50"},  // the envelope output may exceed its range
      {PARAM_BYPASS, 1.0, u"1.00"},
  };
  for (const Case& k : cases) EXPECT_EQ(std::u16string(k.text), text(k.index, k.normalized)) << k.index;
  vst3_char16 s[128];
  EXPECT_EQ(VST3_FALSE, t->get_param_string_by_value(c, 0x12345678, 0.5, s));
}

// Whatever a host passes, the text ends within the field and holds only a number.
TEST_F(Controller, WritesABoundedNumberForAnyHostValue) {
  const double inf = std::numeric_limits<double>::infinity();
  const double wild[] = {inf, -inf, NAN, 1e300, -1e300, 1e13, -7e14, 1e15, 2.5e6};
  for (uint32_t index : {uint32_t(PARAM_POSITION), uint32_t(PARAM_ENV_ATTACK), uint32_t(PARAM_LFO_BIAS)}) {
    for (double n : wild) {
      // Two characters longer than the 128 of the field and filled with a marker, so a write just
      // past the end changes s[128].
      vst3_char16 s[130];
      for (vst3_char16& u : s) u = 0xFFFF;
      ASSERT_EQ(VST3_OK, t->get_param_string_by_value(c, param_id(index), n, s));
      const std::u16string got(s);
      ASSERT_LT(got.size(), 128u) << n;
      EXPECT_EQ(0xFFFF, s[128]) << n;
      EXPECT_NE(std::u16string::npos, got.find(u'.')) << n;
      for (char16_t u : got) EXPECT_TRUE(u == u'-' || u == u'.' || (u >= u'0' && u <= u'9')) << n;
    }
  }
  // Limited to the range where digits cannot be written: the attack's maximum, the minimum for NaN.
  EXPECT_EQ(u"1000.00", text(PARAM_ENV_ATTACK, 1e300));
  EXPECT_EQ(u"1.00", text(PARAM_ENV_ATTACK, NAN));
  EXPECT_EQ(u"-100.00", text(PARAM_LFO_BIAS, -inf));
}

// Typed texts are limited to the range: a logarithmic parameter never sees zero or a negative
// value, and no host receives a normalised value outside 0..1. A text without a number is
// refused and the host's value stays as it was.
TEST_F(Controller, ReadsTypedNumbersIntoTheNormalisedRange) {
  // The logarithmic parameters normalise as ln(plain / min) / ln(max / min). The LFO rate spans
  // 0.2 to 20, a ratio of 100, and the attack 1 to 1000. A typed attack of 100 therefore gives ln
  // 100 / ln 1000, or two thirds.
  const double ln100 = 4.605170185988092, ln1000 = 6.907755278982137;
  const double REFUSED = -1;
  // Units and leading spaces are ignored. 1e300 is still a finite double and is limited to the
  // maximum, whereas 1e400 overflows a double and is refused. The sync rate starts at 1, so 12.00
  // is (12 - 1) / 23.
  struct Case {
    uint32_t index;
    const char16_t* text;
    double normalized;  // REFUSED: kResultFalse
  } cases[] = {
      {PARAM_POSITION, u"12.5", 0.125},
      {PARAM_POSITION, u"12.30", 0.123},
      {PARAM_POSITION, u" 75 %", 0.75},
      {PARAM_POSITION, u"150", 1.0},
      {PARAM_POSITION, u"1e300", 1.0},
      {PARAM_POSITION, u"-5", 0.0},
      {PARAM_LFO_BIAS, u"-50", 0.25},
      {PARAM_LFO_BIAS, u"-1e9", 0.0},
      {PARAM_LFO_FREE_RATE, u"0.5", 0.91629073187415511 / ln100},  // ln(0.5 / 0.2)
      {PARAM_LFO_FREE_RATE, u"0", 0.0},
      {PARAM_LFO_FREE_RATE, u"-5", 0.0},
      {PARAM_LFO_FREE_RATE, u"20 Hz", 1.0},
      {PARAM_ENV_ATTACK, u"100", ln100 / ln1000},
      {PARAM_LFO_SYNC_RATE, u"12.00", 11.0 / 23},
      {PARAM_OUT_ENV, u"2.50", 1.0},
      {PARAM_POSITION, u"abc", REFUSED},
      {PARAM_POSITION, u"-", REFUSED},
      {PARAM_POSITION, u"", REFUSED},
      {PARAM_POSITION, u"1e400", REFUSED},
      {PARAM_ENV_ATTACK, u"ms", REFUSED},
  };
  for (const Case& k : cases) {
    std::u16string copy = k.text;
    double n = -99;
    const vst3_result r = t->get_param_value_by_string(c, param_id(k.index), copy.data(), &n);
    if (k.normalized == REFUSED) {
      EXPECT_EQ(VST3_FALSE, r) << k.index;
      // The untouched -99 proves that a refused text wrote nothing to the host's variable.
      EXPECT_EQ(-99, n) << k.index;
    } else {
      EXPECT_EQ(VST3_OK, r) << k.index;
      EXPECT_NEAR(k.normalized, n, 1e-12) << k.index;
    }
  }
  double n = 0;
  vst3_char16 s[] = u"5";
  EXPECT_EQ(VST3_FALSE, t->get_param_value_by_string(c, 0x12345678, s, &n));
  EXPECT_EQ(VST3_FALSE, t->get_param_value_by_string(c, param_id(PARAM_POSITION), nullptr, &n));
}

// A text the controller wrote reads back as the value shown: within the two truncated
// decimals of the original, and written again as the same text.
TEST_F(Controller, ReadsBackEveryTextItWrites) {
  const double normalized[] = {0.0, 0.001, 0.1, 0.25, 0.5, 0.731, 0.999, 1.0};
  for (uint32_t index = 0; index < PARAM_COUNT; ++index) {
    for (double n : normalized) {
      const std::u16string shown = text(index, n);
      const double back = value(index, shown);
      const double plain = t->normalized_param_to_plain(c, param_id(index), n);
      const double plain_back = t->normalized_param_to_plain(c, param_id(index), back);
      EXPECT_GE(back, 0.0);
      EXPECT_LE(back, 1.0);
      // Truncation moves a value towards zero, so the magnitude read back may not grow, and the
      // next check lets it shrink by less than one hundredth: 31.6227 shown as 31.62 loses 0.0027.
      // The 1e-9 absorbs rounding in the conversions.
      EXPECT_LE(std::fabs(plain_back), std::fabs(plain) + 1e-9) << index << " " << n;
      EXPECT_LT(std::fabs(plain) - std::fabs(plain_back), 0.01 + 1e-9) << index << " " << n;
      // The strictest check here. If 31.62 came back a hair too small, plain truncation would
      // print 31.61, so the round trip must not lose a digit to floating-point error.
      EXPECT_EQ(shown, text(index, back)) << index << " " << n;
    }
  }
}

TEST_F(Controller, StoresConditionedValues) {
  // Stored values are conditioned on the way in: bypass switches on from 0.5 and position is
  // limited to 1. The sync rate snaps to a step, where 0.5 * 23 = 11.5 goes up to 12, giving
  // 12/23.
  struct Case {
    uint32_t index;
    double set, get;
  } cases[] = {
      {PARAM_BYPASS, 0.5, 1.0},          {PARAM_BYPASS, 0.49, 0.0},
      {PARAM_OUT_LFO, 0.75, 0.75},       {PARAM_LFO_SYNC_RATE, 0.5, 12.0 / 23},
      {PARAM_POSITION, 1.7, 1.0},        {PARAM_LFO_FREE_RATE, 0.5, 0.5},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(VST3_OK, t->set_param_normalized(c, param_id(k.index), k.set));
    EXPECT_NEAR(k.get, t->get_param_normalized(c, param_id(k.index)), 1e-12) << k.index;
  }
  // The LFO output spans -1 to 1, so 0.75 gives -1 + 2 * 0.75 = 0.5. The free rate below gives 0.2
  // * 100^0.5 = 2.
  EXPECT_DOUBLE_EQ(0.5, t->normalized_param_to_plain(c, param_id(PARAM_OUT_LFO), 0.75));
  EXPECT_DOUBLE_EQ(1.5, t->plain_param_to_normalized(c, param_id(PARAM_POSITION), 150));  // no clamping
  EXPECT_DOUBLE_EQ(2.0, t->normalized_param_to_plain(c, param_id(PARAM_LFO_FREE_RATE), 0.5));
  EXPECT_EQ(VST3_FALSE, t->set_param_normalized(c, 0x12345678, 0.5));
  // This call returns the value itself and has no room for an error code, so an unknown id reads
  // as zero.
  EXPECT_EQ(0.0, t->get_param_normalized(c, 0x12345678));
  EXPECT_EQ(VST3_INVALID_ARGUMENT, t->set_param_normalized(c, param_id(PARAM_POSITION), NAN));
  // Still the 1.0 that the 1.7 in the table above was limited to; the refused NaN did not replace
  // it.
  EXPECT_EQ(1.0, t->get_param_normalized(c, param_id(PARAM_POSITION)));
}

TEST_F(Controller, FollowsTheProcessorsStateAndRefusesForeignOnes) {
  float values[32];
  // Starts from the defaults, then changes three values that show different treatment: 30 of 100
  // becomes 0.3, a bypass of 0.7 counts as on, and a sync rate of 12.5 goes to 13, which is 12/23.
  for (uint32_t i = 0; i < 32; ++i) values[i] = static_cast<float>(param_input_ranges[i].def);
  values[PARAM_POSITION] = 30;
  values[PARAM_BYPASS] = 0.7f;
  values[PARAM_LFO_SYNC_RATE] = 12.5f;
  size_t size = 0;
  uint8_t* b = state_block_save("lv2", 48000, values, &size);
  ASSERT_NE(nullptr, b);
  // Copies the block, so the heap buffer can be freed before any assertion is able to leave the
  // test.
  const std::vector<uint8_t> block(b, b + size);
  free(b);
  ASSERT_EQ(VST3_OK, controller_load(c, block));
  EXPECT_DOUBLE_EQ(0.3, t->get_param_normalized(c, param_id(PARAM_POSITION)));
  EXPECT_DOUBLE_EQ(1.0, t->get_param_normalized(c, param_id(PARAM_BYPASS)));
  EXPECT_DOUBLE_EQ(12.0 / 23, t->get_param_normalized(c, param_id(PARAM_LFO_SYNC_RATE)));

  std::vector<uint8_t> broken = block;
  broken.resize(700);
  EXPECT_EQ(VST3_FALSE, controller_load(c, broken));
  EXPECT_EQ(VST3_FALSE, controller_load(c, {}));
  EXPECT_EQ(VST3_FALSE, t->set_component_state(c, nullptr));
  // Three refused loads later the position is unchanged: state_read checks the complete block
  // before it sets the first value.
  EXPECT_DOUBLE_EQ(0.3, t->get_param_normalized(c, param_id(PARAM_POSITION)));
}

TEST_F(Controller, HoldsOneReferenceToTheStoredHandler) {
  HostHandler h;
  handler_init(&h);
  EXPECT_EQ(VST3_OK, t->set_component_handler(c, &h));
  // One reference is the test's own and the second is the controller's. Storing the same handler
  // again must leave the count at 2, and replacing it must bring it back to 1.
  EXPECT_EQ(2, h.references);
  EXPECT_EQ(VST3_OK, t->set_component_handler(c, &h));
  EXPECT_EQ(2, h.references);
  HostHandler other;
  handler_init(&other);
  EXPECT_EQ(VST3_OK, t->set_component_handler(c, &other));
  EXPECT_EQ(1, h.references);
  EXPECT_EQ(2, other.references);
  EXPECT_EQ(VST3_OK, t->set_component_handler(c, nullptr));
  EXPECT_EQ(1, other.references);
  t->set_component_handler(c, &h);
  controller_delete(c);  // the last release gives the handler's reference back
  // Keeps TearDown from deleting the controller a second time.
  c = nullptr;
  EXPECT_EQ(1, h.references);
}

TEST_F(Controller, HasAViewOnlyWithTheEditorAndNoOwnState) {
  // The editor exists on Windows only; elsewhere hosts show their own parameter view.
  Vst3PlugView* view = t->create_view(c, "editor");
  EXPECT_EQ(YAWPA_VST3_MODULE_HAS_EDITOR != 0, view != nullptr);
  if (view) {
    EXPECT_EQ(0u, view->table->release(view));
  }
  EXPECT_EQ(nullptr, t->create_view(c, "other"));
  MemoryStream s;
  stream_init(&s);
  EXPECT_EQ(VST3_NOT_IMPLEMENTED, t->set_state(c, stream_face(&s)));
  EXPECT_EQ(VST3_NOT_IMPLEMENTED, t->get_state(c, stream_face(&s)));
  Vst3Unknown context = {nullptr};
  EXPECT_EQ(VST3_FALSE, t->initialize(c, &context));
}

// An expression pedal (controller 11) or a foot controller (4) on any channel of the event
// bus drives the position parameter itself; every other controller, channel or bus, nothing.
TEST_F(Controller, MapsThePedalControllersOfEveryChannelToThePositionAndNothingElse) {
  void* face = nullptr;
  ASSERT_EQ(VST3_OK, t->query_interface(c, VST3_IMIDIMAPPING_IID.bytes, &face));
  auto* midi = static_cast<Vst3MidiMapping*>(face);
  const vst3_param_id position = param_infos[PARAM_POSITION].id;
  for (int32_t bus : {0, 1, -1}) {
    for (int16_t channel = -1; channel <= 16; ++channel) {
      for (int16_t number = -1; number <= 130; ++number) {
        vst3_param_id id = 0xDEADBEEF;
        const bool pedal = bus == 0 && channel >= 0 && channel <= 15 && (number == 11 || number == 4);
        ASSERT_EQ(pedal ? VST3_OK : VST3_FALSE, midi->table->get_midi_controller_assignment(midi, bus, channel, number, &id))
            << bus << " " << channel << " " << number;
        EXPECT_EQ(pedal ? position : 0xDEADBEEF, id);
      }
    }
  }
  EXPECT_EQ(VST3_INVALID_ARGUMENT, midi->table->get_midi_controller_assignment(midi, 0, 0, 11, nullptr));
  midi->table->release(midi);
}

// The validator's bypass persistence: bypass set in both halves, a preset saved, bypass
// cleared, the preset loaded back; the controller must show bypass on again.
TEST_F(Controller, KeepsBypassThroughASaveAndReload) {
  HostProcessor p = processor_new(module);
  processor_start(&p, 44100);
  HostChanges in;
  changes_init(&in);
  changes_add(&in, param_id(PARAM_BYPASS), 0, 1.0);
  // Zero-initialised, so the call carries no samples and no buses, just the parameter changes.
  Vst3ProcessData flush = {};
  flush.input_parameter_changes = changes_face(&in);
  ASSERT_EQ(VST3_OK, p.audio->table->process(p.audio, &flush));
  t->set_param_normalized(c, param_id(PARAM_BYPASS), 1.0);
  const std::vector<uint8_t> preset = processor_save(&p);

  // Empties the list before the new point goes in. flush still points at the same list, so the
  // next process call sees bypass off and not the earlier 1.0.
  changes_init(&in);
  changes_add(&in, param_id(PARAM_BYPASS), 0, 0.0);
  p.audio->table->process(p.audio, &flush);
  t->set_param_normalized(c, param_id(PARAM_BYPASS), 0.0);

  // The preset goes to both halves, as each keeps its own copy of the values; loading the
  // processor alone would leave the controller showing bypass off.
  ASSERT_EQ(VST3_OK, processor_load(&p, preset));
  ASSERT_EQ(VST3_OK, controller_load(c, preset));
  EXPECT_GE(t->get_param_normalized(c, param_id(PARAM_BYPASS)), 1.0);
  processor_delete(&p);
}

}  // namespace
