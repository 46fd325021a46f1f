// A MIDI expression pedal as a JACK client, for the test with a real host: it connects its
// MIDI output to the given port and sends each controller message of its command line
// ("CHANNEL:NUMBER:VALUE", all decimal), one per process cycle, then holds the last one for
// a moment so that the host has run the plug-in on it, and leaves.
// usage: jack_pedal DESTINATION_PORT MESSAGE...
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

struct Pedal {
  jack_port_t* port = nullptr;
  std::vector<jack_midi_data_t> messages;  // three bytes each
  std::atomic<size_t> sent{0};
  std::atomic<bool> connected{false};  // nothing is sent before: it would go nowhere
};

int process(jack_nframes_t frames, void* arg) {
  auto* p = static_cast<Pedal*>(arg);
  void* buffer = jack_port_get_buffer(p->port, frames);
  jack_midi_clear_buffer(buffer);
  const size_t k = p->sent.load();
  if (p->connected.load() && k * 3 < p->messages.size() && jack_midi_event_write(buffer, 0, &p->messages[k * 3], 3) == 0) p->sent = k + 1;
  return 0;
}

bool parse(const char* text, std::vector<jack_midi_data_t>* out) {
  unsigned channel = 0, number = 0, value = 0;
  if (std::sscanf(text, "%u:%u:%u", &channel, &number, &value) != 3 || channel > 15 || number > 127 || value > 127)
    return false;
  out->insert(out->end(), {jack_midi_data_t(0xB0 | channel), jack_midi_data_t(number), jack_midi_data_t(value)});
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: jack_pedal DESTINATION_PORT CHANNEL:NUMBER:VALUE...\n");
    return 2;
  }
  static Pedal pedal;
  for (int i = 2; i < argc; ++i) {
    if (!parse(argv[i], &pedal.messages)) {
      std::fprintf(stderr, "jack_pedal: not a controller message: %s\n", argv[i]);
      return 2;
    }
  }
  jack_client_t* client = jack_client_open("yawpa_pedal", JackNoStartServer, nullptr);
  if (!client) {
    std::fprintf(stderr, "jack_pedal: no JACK server\n");
    return 1;
  }
  pedal.port = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  if (!pedal.port || jack_set_process_callback(client, process, &pedal) != 0 || jack_activate(client) != 0 ||
      jack_connect(client, jack_port_name(pedal.port), argv[1]) != 0) {
    std::fprintf(stderr, "jack_pedal: cannot connect to %s\n", argv[1]);
    jack_client_close(client);
    return 1;
  }
  pedal.connected = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (pedal.sent.load() * 3 < pedal.messages.size() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const bool all = pedal.sent.load() * 3 == pedal.messages.size();
  jack_client_close(client);
  if (!all) std::fprintf(stderr, "jack_pedal: not every message was sent\n");
  return all ? 0 : 1;
}
