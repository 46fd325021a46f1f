// The editor's side of the plug-in record, linked in directly: the values it polls, and its
// gestures reaching the host as output events and the engine as values, through a flush when
// the host is not processing and through the next block when it is.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "clap/clap_plugin.h"
#include "clap_host.h"
#include "editor/editor_status.h"

namespace {

struct Editor {
  ClapTestHost host;
  const clap_plugin* face = nullptr;
  ClapPlugin* p = nullptr;
  OutputEvents out;
  Editor() {
    clap_test_host_init(&host);
    face = clap_plugin_create(&host.host);
    face->init(face);
    p = clap_plugin_from(face);
    output_events_init(&out, 1024);
  }
  ~Editor() {
    if (p->active) face->deactivate(face);
    face->destroy(face);
  }
  // The output events' types and input indices, in order (the outputs' reports left out).
  std::vector<std::pair<uint16_t, uint32_t>> events() const {
    std::vector<std::pair<uint16_t, uint32_t>> list;
    for (uint32_t i = 0; const clap_event_header* h = output_events_get(&out, i); ++i) {
      const clap_id id = h->type == CLAP_EVENT_PARAM_VALUE ? reinterpret_cast<const clap_event_param_value*>(h)->param_id
                                                             : reinterpret_cast<const clap_event_param_gesture*>(h)->param_id;
      uint32_t index = 0;
      EXPECT_TRUE(param_index_from_id(id, &index));
      if (index >= PARAM_INPUT_COUNT) continue;
      EXPECT_EQ(0u, h->time);
      list.push_back({h->type, index});
    }
    return list;
  }
};

using Events = std::vector<std::pair<uint16_t, uint32_t>>;

TEST(ClapGesture, OutsideBlocksAFlushIsRequestedAndCarriesThem) {
  Editor e;
  clap_plugin_gesture(e.p, PARAM_MIX, CLAP_GESTURE_BEGIN, 0);
  clap_plugin_gesture(e.p, PARAM_MIX, CLAP_GESTURE_VALUE, 30);
  clap_plugin_gesture(e.p, PARAM_MIX, CLAP_GESTURE_VALUE, 130);  // beyond the range: its end
  clap_plugin_gesture(e.p, PARAM_MIX, CLAP_GESTURE_END, 0);
  EXPECT_EQ(4, e.host.flush_requests);
  // The editor sees its own value at once.
  EXPECT_EQ(100.0f, clap_plugin_shown_value(e.p, PARAM_MIX));
  clap_yawpa_params.flush(e.face, nullptr, &e.out.face);
  EXPECT_EQ((Events{{CLAP_EVENT_PARAM_GESTURE_BEGIN, PARAM_MIX},
                    {CLAP_EVENT_PARAM_VALUE, PARAM_MIX},
                    {CLAP_EVENT_PARAM_VALUE, PARAM_MIX},
                    {CLAP_EVENT_PARAM_GESTURE_END, PARAM_MIX}}),
            e.events());
  EXPECT_EQ(100.0, output_events_last_value(&e.out, param_infos[PARAM_MIX].id)->value);
  EXPECT_EQ(100.0f, e.p->values[PARAM_MIX]);
  EXPECT_EQ(100.0f, e.p->engine.values[PARAM_MIX]);
  // Taken once: the next flush has nothing.
  output_events_clear(&e.out);
  clap_yawpa_params.flush(e.face, nullptr, &e.out.face);
  EXPECT_TRUE(e.events().empty());
}

TEST(ClapGesture, WhileProcessingTheNextBlockCarriesThem) {
  Editor e;
  ASSERT_TRUE(e.face->activate(e.face, 48000, 1, 512));
  ASSERT_TRUE(e.face->start_processing(e.face));
  clap_plugin_gesture(e.p, PARAM_POSITION, CLAP_GESTURE_BEGIN, 0);
  clap_plugin_gesture(e.p, PARAM_POSITION, CLAP_GESTURE_VALUE, 75);
  EXPECT_EQ(0, e.host.flush_requests);
  Block b;
  block_init(&b, 256);
  block_set_events(&b, nullptr, &e.out);
  e.face->process(e.face, &b.process);
  const Events got = e.events();
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ((std::pair<uint16_t, uint32_t>{CLAP_EVENT_PARAM_GESTURE_BEGIN, PARAM_POSITION}), got[0]);
  EXPECT_EQ((std::pair<uint16_t, uint32_t>{CLAP_EVENT_PARAM_VALUE, PARAM_POSITION}), got[1]);
  EXPECT_EQ(75.0f, e.p->engine.values[PARAM_POSITION]);
  EXPECT_EQ(75.0f, e.p->engine.out_position);
  e.face->stop_processing(e.face);
}

// Gestures that mean nothing are dropped; a full queue drops what does not fit, nothing worse.
TEST(ClapGesture, HostileGesturesAndAFullQueue) {
  Editor e;
  clap_plugin_gesture(e.p, PARAM_OUT_POSITION, CLAP_GESTURE_VALUE, 1);
  clap_plugin_gesture(e.p, 1000, CLAP_GESTURE_VALUE, 1);
  clap_plugin_gesture(e.p, PARAM_MIX, 7, 1);
  clap_plugin_gesture(e.p, PARAM_MIX, -1, 1);
  clap_plugin_gesture(e.p, PARAM_MIX, CLAP_GESTURE_VALUE, NAN);
  clap_plugin_gesture(e.p, PARAM_MIX, CLAP_GESTURE_VALUE, INFINITY);
  EXPECT_EQ(0, e.host.flush_requests);
  EXPECT_EQ(100.0f, clap_plugin_shown_value(e.p, PARAM_MIX));
  EXPECT_EQ(0.0f, clap_plugin_shown_value(e.p, EDITOR_VALUE_COUNT));
  for (int i = 0; i < 300; ++i) clap_plugin_gesture(e.p, PARAM_HEEL_JAW, CLAP_GESTURE_VALUE, static_cast<float>(i % 100));
  clap_yawpa_params.flush(e.face, nullptr, &e.out.face);
  EXPECT_EQ(size_t{CLAP_GESTURE_QUEUE_SIZE}, e.events().size());
  EXPECT_EQ(static_cast<float>((CLAP_GESTURE_QUEUE_SIZE - 1) % 100), e.p->values[PARAM_HEEL_JAW]);
  // Room again afterwards.
  clap_plugin_gesture(e.p, PARAM_HEEL_JAW, CLAP_GESTURE_VALUE, 3);
  output_events_clear(&e.out);
  clap_yawpa_params.flush(e.face, nullptr, &e.out.face);
  EXPECT_EQ(3.0f, e.p->values[PARAM_HEEL_JAW]);
}

// The editor's state after the parameters says whether the MIDI pedal set the position last:
// lit by a pedal controller, in a block or a flush; out once the host's value, an editor
// gesture or a restored state sets the position. It is no parameter the host can reach.
TEST(ClapMidiPedalState, LitByThePedalOutWhenAnythingElseSetsThePosition) {
  Editor e;
  auto lit = [&] { return clap_plugin_shown_value(e.p, EDITOR_STATUS_MIDI_PEDAL); };
  auto flush = [&](const std::function<void(InputEvents*)>& add) {
    InputEvents in;
    input_events_init(&in);
    add(&in);
    clap_yawpa_params.flush(e.face, &in.face, &e.out.face);
  };
  const clap_id position = param_infos[PARAM_POSITION].id;
  EXPECT_EQ(0.0f, lit());
  flush([](InputEvents* in) { input_events_midi(in, 0, 0x90, 60, 100); });  // a note: no pedal
  EXPECT_EQ(0.0f, lit());
  flush([](InputEvents* in) { input_events_midi(in, 0, 0xB3, 4, 20); });
  EXPECT_EQ(1.0f, lit());
  flush([&](InputEvents* in) { input_events_value(in, 0, param_infos[PARAM_MIX].id, 10); });  // another parameter
  EXPECT_EQ(1.0f, lit());
  flush([&](InputEvents* in) { input_events_value(in, 0, position, 30); });
  EXPECT_EQ(0.0f, lit());
  // In one list, the later of the two wins.
  flush([&](InputEvents* in) {
    input_events_value(in, 0, position, 30);
    input_events_midi(in, 0, 0xB0, 11, 90);
  });
  EXPECT_EQ(1.0f, lit());
  flush([&](InputEvents* in) {
    input_events_midi(in, 0, 0xB0, 11, 90);
    input_events_value(in, 0, position, 40);
  });
  EXPECT_EQ(0.0f, lit());

  // In a block, and an editor gesture on the position after it.
  ASSERT_TRUE(e.face->activate(e.face, 48000, 1, 512));
  ASSERT_TRUE(e.face->start_processing(e.face));
  Block b;
  block_init(&b, 256);
  InputEvents in;
  input_events_init(&in);
  input_events_midi(&in, 100, 0xB0, 11, 127);
  block_set_events(&b, &in, &e.out);
  e.face->process(e.face, &b.process);
  EXPECT_EQ(1.0f, lit());
  clap_plugin_gesture(e.p, PARAM_POSITION, CLAP_GESTURE_BEGIN, 0);
  clap_plugin_gesture(e.p, PARAM_POSITION, CLAP_GESTURE_VALUE, 60);
  clap_plugin_gesture(e.p, PARAM_POSITION, CLAP_GESTURE_END, 0);
  input_events_clear(&in);
  e.face->process(e.face, &b.process);
  EXPECT_EQ(0.0f, lit());

  // A restored state: out as soon as it waits for the audio side, and after it took it.
  input_events_midi(&in, 0, 0xB0, 11, 5);
  e.face->process(e.face, &b.process);
  ASSERT_EQ(1.0f, lit());
  OutStream saved;
  out_stream_init(&saved);
  ASSERT_TRUE(clap_yawpa_state.save(e.face, &saved.face));
  InStream restore;
  in_stream_init(&restore, saved.bytes);
  ASSERT_TRUE(clap_yawpa_state.load(e.face, &restore.face));
  EXPECT_EQ(0.0f, lit()) << "while the restore waits";
  input_events_clear(&in);
  e.face->process(e.face, &b.process);
  EXPECT_EQ(0.0f, lit()) << "once it was taken";
  e.face->stop_processing(e.face);

  // Not a parameter: the host's list stops before it, and a gesture on it goes nowhere.
  EXPECT_EQ(uint32_t{PARAM_COUNT}, clap_yawpa_params.count(e.face));
  clap_param_info info;
  EXPECT_FALSE(clap_yawpa_params.get_info(e.face, EDITOR_STATUS_MIDI_PEDAL, &info));
  const int before = e.host.flush_requests;
  clap_plugin_gesture(e.p, EDITOR_STATUS_MIDI_PEDAL, CLAP_GESTURE_VALUE, 1);
  EXPECT_EQ(before, e.host.flush_requests);
  EXPECT_EQ(0.0f, lit());
}

// Debug builds tell the host's log when it calls on the wrong thread.
TEST(ClapThreads, CallsOnTheWrongThreadAreLoggedInDebugBuilds) {
#ifdef NDEBUG
  GTEST_SKIP() << "release build: no thread checks";
#else
  Editor e;
  ASSERT_TRUE(e.face->activate(e.face, 48000, 1, 512));
  EXPECT_TRUE(e.host.logs.empty());
  e.host.audio_thread = std::thread::id();  // no thread is the audio thread now
  ASSERT_TRUE(e.face->start_processing(e.face));
  ASSERT_EQ(1u, e.host.logs.size());
  EXPECT_NE(std::string::npos, e.host.logs[0].find("5: "));
  EXPECT_NE(std::string::npos, e.host.logs[0].find("audio"));
  e.face->stop_processing(e.face);
#endif
}

}  // namespace
