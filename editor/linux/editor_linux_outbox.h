// What the plug-in still owes the editor process on Linux, kept so that no caller ever waits
// for the socket: the host thread, the reader thread and any other thread put messages here
// and return; the reader thread takes them out as the socket has room.
//
// Memory is bounded whatever the process does (it may stop reading): values are coalesced, one
// queued slot per parameter holding its latest value; a "g" answer is one slot that writes
// every value from the cache as it is taken; the size and the scale are one slot each with
// the latest one; texts
// are copied and refused once OUTBOX_TEXT_LIMIT bytes wait. Slots keep their place in the
// queue while their content is replaced, so messages of different kinds keep their order.
#pragma once

#if defined(__linux__)

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

// Bytes of queued text lines beyond which another text is refused.
constexpr size_t OUTBOX_TEXT_LIMIT = size_t(64) << 20;

enum OutKind : uint8_t { OUT_VALUE, OUT_ALL_VALUES, OUT_SIZE, OUT_TEXT, OUT_SCALE };

struct OutNode {
  OutNode* next;
  OutKind kind;
  uint8_t queued;   // slots: 1 while in the queue
  uint32_t index;   // VALUE: its parameter; ALL_VALUES: the next one to write
  uint32_t bits;    // VALUE: the latest value's bits
  int32_t width;    // SIZE
  int32_t height;
  size_t length;    // TEXT: bytes of the ready line that follows the node
  uint32_t mille;   // SCALE: thousandths of the scale, as the line carries them
};

struct Outbox {
  pthread_mutex_t lock;
  OutNode* head;
  OutNode* tail;
  OutNode* value_slots;                  // one per parameter
  OutNode all_values_slot;
  OutNode size_slot;
  OutNode scale_slot;
  const std::atomic<uint32_t>* values;   // the editor's cache, read by the "g" answer
  uint32_t parameter_count;
  size_t text_bytes;                     // bytes of the queued text lines
  std::atomic<uint32_t> answers_taken;   // "g" answers whose last line has been taken
  uint8_t closed;                        // the process is gone: everything is refused
};

// One line ready to write: a value or size line in the buffer, or a text line in its node.
struct OutLine {
  char buffer[48];
  OutNode* text;     // owned until the line is written, then outbox_line_free
  const char* data;
  size_t size;       // bytes of the line, '\n' included; 0: nothing to write
  size_t sent;
};

// An empty outbox for parameter_count parameters (1..65536) whose "g" answers read values.
// False when memory or the lock could not be had. [host UI thread]
bool outbox_init(Outbox* outbox, uint32_t parameter_count, const std::atomic<uint32_t>* values);
void outbox_free(Outbox* outbox);  // [host UI thread, no other thread using it]

// Queues "p s %08x %08x" for index (below the count) with these bits, or updates the one that
// waits. [any thread]
void outbox_put_value(Outbox* outbox, uint32_t index, uint32_t bits);

// Queues the answer to "g": "p s" for every index in increasing order, each from the cache as
// it is written. One that has begun starts over. [any thread]
void outbox_put_all_values(Outbox* outbox);

// Queues "z W H", or updates the one that waits. [any thread]
void outbox_put_size(Outbox* outbox, int32_t width, int32_t height);

// Queues "x MILLE" (helper_line.h) for mille, or updates the one that waits. [any thread]
void outbox_put_scale(Outbox* outbox, uint32_t mille);

// Queues "p m " + text as an escaped line; false when the line would exceed what a reader
// takes (HELPER_LINE_LIMIT), the queue holds too much text, or memory ran out. [any thread]
bool outbox_put_text(Outbox* outbox, const char* text, size_t length);

// Queues "p p " + text, a preset store reply, under the same rules as outbox_put_text.
// [any thread]
bool outbox_put_preset(Outbox* outbox, const char* text, size_t length);

// Drops everything queued and refuses what comes later. [any thread]
void outbox_close(Outbox* outbox);

// Takes the next line into line (which must be empty); false when nothing waits. [reader thread]
bool outbox_take(Outbox* outbox, OutLine* line);

// Releases what a taken line holds and empties it. [reader thread]
void outbox_line_free(OutLine* line);

#endif  // __linux__
