// A player and recorder as one JACK client, for the tests that run a real host: once connected
// it plays LEAD_FRAMES of silence (a host may leave a plug-in unrun until its input is
// connected, and the plug-in should have settled when the file comes), then a mono file into
// each of the host's inputs given, and records the host's outputs given over the same cycles,
// so every recording starts at the frame the file started playing. The host's own delay (its
// ports, the cycle JACK breaks a loop with) shows as silence at the head of a recording, which
// its reader aligns; the recordings run on for TAIL_FRAMES after the file so that the delayed
// end is kept. Each recording is written as a 32-bit float WAV file.
// usage: jack_render SIGNAL.wav LEAD_FRAMES TAIL_FRAMES [PLAY_TO RECORD_FROM OUT.wav]...
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/mono_wav.h"

namespace {

// One of the host's inputs fed with the file, and one of its outputs recorded.
struct Route {
  jack_port_t* play = nullptr;    // our output, connected to the host's input
  jack_port_t* record = nullptr;  // our input, connected from the host's output
  std::vector<float> recorded;    // sized before the client runs: the audio thread only writes
};

struct Render {
  std::vector<float> signal;             // the file's samples, played from the first cycle on
  std::vector<Route> routes;             // the same file into each
  size_t lead = 0;                       // frames of silence played before the file
  std::atomic<bool> started{false};      // set once every connection is made: before, the file would go nowhere
  std::atomic<size_t> frame{0};          // frames played so far, the lead's too; written by the audio thread only
  std::atomic<bool> shut_down{false};    // JACK dropped the client: nothing more will be recorded
};

// Plays the file and records, from the first cycle after the connections on, until every
// recording is full. [JACK audio thread; no allocation, no locks]
int render_process(jack_nframes_t frames, void* arg) {
  auto* r = static_cast<Render*>(arg);
  const size_t length = r->lead + (r->routes.empty() ? 0 : r->routes[0].recorded.size());
  const size_t at = r->frame.load(std::memory_order_relaxed);
  const bool running = r->started.load(std::memory_order_acquire) && at < length;
  for (Route& route : r->routes) {
    auto* out = static_cast<float*>(jack_port_get_buffer(route.play, frames));
    const auto* in = static_cast<const float*>(jack_port_get_buffer(route.record, frames));
    for (jack_nframes_t i = 0; i < frames; ++i) {
      const size_t k = at + i;
      // Frames of the file and of the recordings: before the file's first, none.
      const bool in_file = running && k >= r->lead;
      const size_t f = k - r->lead;
      out[i] = in_file && f < r->signal.size() ? r->signal[f] : 0.0f;
      if (in_file && f < route.recorded.size()) route.recorded[f] = in[i];
    }
  }
  if (running) r->frame.store(at + frames, std::memory_order_release);
  return 0;
}

// JACK's notice that it dropped the client (a cycle it found too slow, a server leaving): the
// wait for the recordings ends with it. [a JACK thread; async-signal-safe work only]
void render_shutdown(jack_status_t, const char*, void* arg) {
  static_cast<Render*>(arg)->shut_down.store(true, std::memory_order_release);
}

// Registers a route's two ports, numbered by its place on the command line. [main thread]
bool route_register(jack_client_t* client, Route* route, size_t n) {
  const std::string suffix = std::to_string(n);
  route->play = jack_port_register(client, ("play_" + suffix).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  route->record = jack_port_register(client, ("record_" + suffix).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  return route->play && route->record;
}

// Connects every route to the host's ports, once the client runs. [main thread]
bool routes_connect(jack_client_t* client, Render* r, char** triples) {
  for (size_t n = 0; n < r->routes.size(); ++n) {
    const char* play_to = triples[3 * n];
    const char* record_from = triples[3 * n + 1];
    if (jack_connect(client, jack_port_name(r->routes[n].play), play_to) != 0 ||
        jack_connect(client, record_from, jack_port_name(r->routes[n].record)) != 0) {
      std::fprintf(stderr, "jack_render: cannot connect to %s or from %s\n", play_to, record_from);
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7 || (argc - 4) % 3 != 0) {
    std::fprintf(stderr, "usage: jack_render SIGNAL.wav LEAD_FRAMES TAIL_FRAMES [PLAY_TO RECORD_FROM OUT.wav]...\n");
    return 2;
  }
  static Render render;
  int rate = 0;
  if (!mono_wav_read(argv[1], &render.signal, &rate)) {
    std::fprintf(stderr, "jack_render: cannot read %s as mono\n", argv[1]);
    return 2;
  }
  const long lead = std::strtol(argv[2], nullptr, 10);
  const long tail = std::strtol(argv[3], nullptr, 10);
  if (lead < 0 || lead > 10 * 192000 || tail < 0 || tail > 10 * 192000) {
    std::fprintf(stderr, "jack_render: the lead or the tail is not a number of frames: %s %s\n", argv[2], argv[3]);
    return 2;
  }
  render.lead = static_cast<size_t>(lead);
  char** triples = argv + 4;
  render.routes.resize(static_cast<size_t>(argc - 4) / 3);
  for (Route& route : render.routes) route.recorded.assign(render.signal.size() + static_cast<size_t>(tail), 0.0f);

  jack_client_t* client = jack_client_open("yawpa_render", JackNoStartServer, nullptr);
  if (!client) {
    std::fprintf(stderr, "jack_render: no JACK server\n");
    return 1;
  }
  if (static_cast<int>(jack_get_sample_rate(client)) != rate) {
    std::fprintf(stderr, "jack_render: JACK runs at %u Hz, the file is at %d Hz\n", jack_get_sample_rate(client), rate);
    jack_client_close(client);
    return 1;
  }
  for (size_t n = 0; n < render.routes.size(); ++n) {
    if (!route_register(client, &render.routes[n], n)) {
      std::fprintf(stderr, "jack_render: cannot register ports\n");
      jack_client_close(client);
      return 1;
    }
  }
  jack_on_info_shutdown(client, render_shutdown, &render);
  if (jack_set_process_callback(client, render_process, &render) != 0 || jack_activate(client) != 0 ||
      !routes_connect(client, &render, triples)) {
    jack_client_close(client);
    return 1;
  }
  render.started.store(true, std::memory_order_release);

  // The file's length in real time and some: a dummy driver's cycles keep the clock's pace.
  const size_t length = render.lead + render.routes[0].recorded.size();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5) +
                        std::chrono::milliseconds(1000 * length / static_cast<size_t>(rate));
  while (render.frame.load(std::memory_order_acquire) < length && !render.shut_down.load(std::memory_order_acquire) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const size_t played = render.frame.load(std::memory_order_acquire);
  const bool dropped = render.shut_down.load(std::memory_order_acquire);
  jack_deactivate(client);
  jack_client_close(client);
  if (played < length) {
    std::fprintf(stderr, "jack_render: %s after %zu of %zu frames\n",
                 dropped ? "JACK dropped the client" : "JACK stopped running the client", played, length);
    return 1;
  }
  for (size_t n = 0; n < render.routes.size(); ++n) {
    if (!mono_wav_write(triples[3 * n + 2], render.routes[n].recorded, rate)) {
      std::fprintf(stderr, "jack_render: cannot write %s\n", triples[3 * n + 2]);
      return 1;
    }
  }
  return 0;
}
