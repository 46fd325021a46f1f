// A stand-in for the ALSA sequencer, preloaded into hosts that refuse to start without one
// (Qtractor opens it beside JACK and gives up on both when it cannot), on machines whose kernel
// has no sound drivers at all: CI's and build machines' virtual ones, where /dev/snd/seq does
// not exist. Our tests play and record audio through JACK only; MIDI over the sequencer never
// carries anything in them. So the stand-in is an empty sequencer: opening it succeeds, ports
// and queues are handed out and forgotten, sent events vanish, no event ever arrives, and the
// system has no other clients. Only the calls that take the sequencer's handle are replaced;
// the info records' allocators and accessors stay ALSA's own, as they never reach the kernel.
//
// The declarations are our own: the handle is our record, every other ALSA type only passes
// through by pointer, so no ALSA header is needed.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

// The handle a host holds: our record, named as ALSA names its own so that the symbols match.
struct _snd_seq {
  int wakeup[2];  // a pipe nobody writes: the descriptor a host polls for input, never ready
  int next_port;  // the number the next port created gets
};
using snd_seq_t = _snd_seq;

// Whatever a host passes by pointer and we never read.
using Opaque = void;

extern "C" {

// Opens the empty sequencer; fails only as ALSA's would when no descriptor is left.
// [any thread, as the real one]
int snd_seq_open(snd_seq_t** seq, const char* /*name*/, int /*streams*/, int /*mode*/) {
  // calloc, not new: the stand-in links nothing a host might not have loaded already.
  auto* s = static_cast<snd_seq_t*>(std::calloc(1, sizeof(snd_seq_t)));
  if (!s) return -ENOMEM;
  if (pipe(s->wakeup) != 0) {
    const int error = errno;
    std::free(s);
    return -error;
  }
  *seq = s;
  return 0;
}

// [the thread that opened it]
int snd_seq_close(snd_seq_t* seq) {
  close(seq->wakeup[0]);
  close(seq->wakeup[1]);
  std::free(seq);
  return 0;
}

// The first number ALSA gives user-space clients.
int snd_seq_client_id(snd_seq_t*) { return 128; }
int snd_seq_set_client_name(snd_seq_t*, const char*) { return 0; }

// Ports and queues exist only as numbers.
int snd_seq_create_simple_port(snd_seq_t* seq, const char*, unsigned int, unsigned int) { return seq->next_port++; }
int snd_seq_delete_simple_port(snd_seq_t*, int) { return 0; }
int snd_seq_get_port_info(snd_seq_t*, int, Opaque*) { return 0; }
int snd_seq_set_port_info(snd_seq_t*, int, Opaque*) { return 0; }
int snd_seq_alloc_queue(snd_seq_t*) { return 0; }
int snd_seq_free_queue(snd_seq_t*, int) { return 0; }
int snd_seq_control_queue(snd_seq_t*, int, int, int, Opaque*) { return 0; }
int snd_seq_get_queue_status(snd_seq_t*, int, Opaque*) { return 0; }
int snd_seq_get_queue_tempo(snd_seq_t*, int, Opaque*) { return 0; }
int snd_seq_set_queue_tempo(snd_seq_t*, int, Opaque*) { return 0; }
int snd_seq_set_queue_timer(snd_seq_t*, int, Opaque*) { return 0; }

// Output goes nowhere; input never comes.
int snd_seq_event_output(snd_seq_t*, Opaque*) { return 0; }
int snd_seq_event_output_direct(snd_seq_t*, Opaque*) { return 0; }
int snd_seq_drain_output(snd_seq_t*) { return 0; }
int snd_seq_drop_output(snd_seq_t*) { return 0; }
int snd_seq_drop_input(snd_seq_t*) { return 0; }
int snd_seq_remove_events(snd_seq_t*, Opaque*) { return 0; }
int snd_seq_event_input_pending(snd_seq_t*, int) { return 0; }
int snd_seq_event_input(snd_seq_t*, Opaque** event) {
  *event = nullptr;
  return -EAGAIN;
}
int snd_seq_poll_descriptors_count(snd_seq_t*, short) { return 1; }
int snd_seq_poll_descriptors(snd_seq_t* seq, struct pollfd* fds, unsigned int space, short events) {
  if (space < 1) return 0;
  fds[0].fd = seq->wakeup[0];
  fds[0].events = events;
  fds[0].revents = 0;
  return 1;
}

// No other client, port or subscription exists; connecting is accepted and has no effect.
int snd_seq_get_any_client_info(snd_seq_t*, int, Opaque*) { return -ENOENT; }
int snd_seq_get_any_port_info(snd_seq_t*, int, int, Opaque*) { return -ENOENT; }
int snd_seq_query_next_client(snd_seq_t*, Opaque*) { return -ENOENT; }
int snd_seq_query_next_port(snd_seq_t*, Opaque*) { return -ENOENT; }
int snd_seq_query_port_subscribers(snd_seq_t*, Opaque*) { return -ENOENT; }
int snd_seq_subscribe_port(snd_seq_t*, Opaque*) { return 0; }
int snd_seq_unsubscribe_port(snd_seq_t*, Opaque*) { return 0; }

}  // extern "C"
