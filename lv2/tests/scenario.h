// A fixed, busy session for the plug-in: non-default parameters on every kind of port, a
// tempo-synchronised LFO following a rolling host, a position change mid-way, odd block sizes
// (0 and 1 included), a block without events, and a state save restored into a second
// instance. The same scenario drives the engine directly, so the two can be compared bit for
// bit, and runs in both builds, so that Linux and Windows can be compared too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dsp/engine.h"
#include "test_host.h"

struct ScenarioBlock {
  uint32_t offset, n;    // where the block starts in the signal, its length
  bool has_events;       // a time:Position event (else an empty sequence)
  TimeEvent event;       // what the host says about the transport
  TransportInfo expect;  // the record the engine should see in that block
  float position;        // port 3 in this block
};

struct Scenario {
  std::vector<float> input;            // the mono signal
  std::vector<ScenarioBlock> blocks;   // in order
  std::vector<std::pair<uint32_t, float>> ports;  // (input port, value) set before activation
};

// The session, deterministic on every target (no library maths).
Scenario scenario_make();

// What a render produced: the audio and the four output ports after every block.
struct Render {
  std::vector<float> audio;
  std::vector<float> outputs;
};

// Runs the scenario through a loaded, instantiated, fully connected plug-in from activation.
Render scenario_run_plugin(TestHost* h, const Scenario& s);

// Runs it through the engine alone, the way the adapter is meant to drive it.
Render scenario_run_engine(const Scenario& s, float fs);

// The whole cross-build check: renders, saves, restores into a fresh instance and renders
// that too. Returns the concatenated floats, or an empty vector with *why on failure.
std::vector<float> scenario_full(LoadVia via, std::string* why);
