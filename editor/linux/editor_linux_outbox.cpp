// The queue of lines for the editor process (see editor_linux_outbox.h). The lock is held only
// to link, unlink and copy; nothing waits while holding it.
#include "editor/linux/editor_linux_outbox.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/linux/helper_line.h"
#include "editor/page_message.h"

namespace {

constexpr char TEXT_PREFIX[] = "p m ";
constexpr size_t TEXT_PREFIX_SIZE = sizeof TEXT_PREFIX - 1;
// A preset store reply: the page's "p " message inside the process's "p " line.
constexpr char PRESET_PREFIX[] = "p p ";
static_assert(sizeof PRESET_PREFIX == sizeof TEXT_PREFIX, "both texts' prefixes take the same room");

struct Locked {
  explicit Locked(Outbox* o) : outbox(o) { pthread_mutex_lock(&outbox->lock); }
  ~Locked() { pthread_mutex_unlock(&outbox->lock); }
  Outbox* outbox;
};

void link_tail(Outbox* outbox, OutNode* node) {
  node->next = nullptr;
  if (outbox->tail != nullptr) outbox->tail->next = node;
  else outbox->head = node;
  outbox->tail = node;
}

OutNode* unlink_head(Outbox* outbox) {
  OutNode* node = outbox->head;
  outbox->head = node->next;
  if (outbox->head == nullptr) outbox->tail = nullptr;
  node->next = nullptr;
  return node;
}

// Queues a slot unless it waits already.
void queue_slot(Outbox* outbox, OutNode* slot) {
  if (slot->queued) return;
  slot->queued = 1;
  link_tail(outbox, slot);
}

char* text_line_of(OutNode* node) { return reinterpret_cast<char*>(node + 1); }

void value_line(OutLine* line, uint32_t index, uint32_t bits) {
  line->buffer[0] = 'p';
  line->buffer[1] = ' ';
  page_format_value(line->buffer + 2, index, bits);
  size_t size = 2 + strlen(line->buffer + 2);
  line->buffer[size++] = '\n';
  line->data = line->buffer;
  line->size = size;
}

void size_line(OutLine* line, int32_t width, int32_t height) {
  int size = snprintf(line->buffer, sizeof line->buffer, "z %d %d\n", int(width), int(height));
  line->data = line->buffer;
  line->size = size > 0 ? size_t(size) : 0;
}

void scale_line(OutLine* line, uint32_t mille) {
  int size = snprintf(line->buffer, sizeof line->buffer, "x %u\n", unsigned(mille));
  line->data = line->buffer;
  line->size = size > 0 ? size_t(size) : 0;
}

// The "g" slot writes one index per take and stays at the head until the last one.
void take_all_values(Outbox* outbox, OutLine* line) {
  OutNode* slot = outbox->head;
  const uint32_t index = slot->index++;
  value_line(line, index, outbox->values[index].load(std::memory_order_relaxed));
  if (slot->index < outbox->parameter_count) return;
  unlink_head(outbox);
  slot->queued = 0;
  slot->index = 0;
  outbox->answers_taken.fetch_add(1, std::memory_order_relaxed);
}

void take_slot(Outbox* outbox, OutLine* line) {
  OutNode* node = unlink_head(outbox);
  node->queued = 0;
  if (node->kind == OUT_VALUE) value_line(line, node->index, node->bits);
  else if (node->kind == OUT_SCALE) scale_line(line, node->mille);
  else size_line(line, node->width, node->height);
}

void take_text(Outbox* outbox, OutLine* line) {
  OutNode* node = unlink_head(outbox);
  outbox->text_bytes -= node->length;
  line->text = node;
  line->data = text_line_of(node);
  line->size = node->length;
}

void drop_queue(Outbox* outbox) {
  while (outbox->head != nullptr) {
    OutNode* node = unlink_head(outbox);
    node->queued = 0;
    if (node->kind == OUT_TEXT) free(node);
  }
  outbox->all_values_slot.index = 0;
  outbox->text_bytes = 0;
}

// A node holding prefix ("p m " or "p p ") + escaped text + '\n', or null when it would be
// refused.
OutNode* new_text_node(const char* prefix, const char* text, size_t length) {
  const size_t escaped = helper_line_escaped_size(text, length);
  if (escaped > HELPER_LINE_LIMIT - TEXT_PREFIX_SIZE) return nullptr;
  const size_t line_size = TEXT_PREFIX_SIZE + escaped + 1;
  OutNode* node = static_cast<OutNode*>(malloc(sizeof(OutNode) + line_size));
  if (node == nullptr) return nullptr;
  *node = OutNode{nullptr, OUT_TEXT, 0, 0, 0, 0, 0, line_size, 0};
  char* out = text_line_of(node);
  memcpy(out, prefix, TEXT_PREFIX_SIZE);
  helper_line_escape(out + TEXT_PREFIX_SIZE, text, length);
  out[line_size - 1] = '\n';
  return node;
}

}  // namespace

bool outbox_init(Outbox* outbox, uint32_t parameter_count, const std::atomic<uint32_t>* values) {
  outbox->head = outbox->tail = nullptr;
  outbox->all_values_slot = OutNode{};
  outbox->size_slot = OutNode{};
  outbox->scale_slot = OutNode{};
  outbox->values = nullptr;
  outbox->text_bytes = 0;
  outbox->answers_taken.store(0);
  outbox->closed = 0;
  outbox->value_slots = nullptr;
  if (parameter_count == 0 || parameter_count > 65536) return false;
  outbox->value_slots = static_cast<OutNode*>(calloc(parameter_count, sizeof(OutNode)));
  if (outbox->value_slots == nullptr) return false;
  if (pthread_mutex_init(&outbox->lock, nullptr) != 0) {
    free(outbox->value_slots);
    outbox->value_slots = nullptr;
    return false;
  }
  for (uint32_t i = 0; i < parameter_count; ++i) outbox->value_slots[i] = OutNode{nullptr, OUT_VALUE, 0, i, 0, 0, 0, 0, 0};
  outbox->all_values_slot.kind = OUT_ALL_VALUES;
  outbox->size_slot.kind = OUT_SIZE;
  outbox->scale_slot.kind = OUT_SCALE;
  outbox->values = values;
  outbox->parameter_count = parameter_count;
  return true;
}

void outbox_free(Outbox* outbox) {
  if (outbox->value_slots == nullptr) return;
  drop_queue(outbox);
  pthread_mutex_destroy(&outbox->lock);
  free(outbox->value_slots);
  outbox->value_slots = nullptr;
}

void outbox_put_value(Outbox* outbox, uint32_t index, uint32_t bits) {
  Locked locked(outbox);
  if (outbox->closed || index >= outbox->parameter_count) return;
  outbox->value_slots[index].bits = bits;
  queue_slot(outbox, &outbox->value_slots[index]);
}

void outbox_put_all_values(Outbox* outbox) {
  Locked locked(outbox);
  if (outbox->closed) return;
  outbox->all_values_slot.index = 0;
  queue_slot(outbox, &outbox->all_values_slot);
}

void outbox_put_size(Outbox* outbox, int32_t width, int32_t height) {
  Locked locked(outbox);
  if (outbox->closed) return;
  outbox->size_slot.width = width;
  outbox->size_slot.height = height;
  queue_slot(outbox, &outbox->size_slot);
}

void outbox_put_scale(Outbox* outbox, uint32_t mille) {
  Locked locked(outbox);
  if (outbox->closed) return;
  outbox->scale_slot.mille = mille;
  queue_slot(outbox, &outbox->scale_slot);
}

namespace {

bool put_text_node(Outbox* outbox, OutNode* node) {
  if (node == nullptr) return false;
  Locked locked(outbox);
  if (outbox->closed || node->length > OUTBOX_TEXT_LIMIT - outbox->text_bytes) {
    free(node);
    return false;
  }
  outbox->text_bytes += node->length;
  link_tail(outbox, node);
  return true;
}

}  // namespace

// Escaped and copied before the lock: a long text never holds up the other callers.
bool outbox_put_text(Outbox* outbox, const char* text, size_t length) {
  return put_text_node(outbox, new_text_node(TEXT_PREFIX, text, length));
}

bool outbox_put_preset(Outbox* outbox, const char* text, size_t length) {
  return put_text_node(outbox, new_text_node(PRESET_PREFIX, text, length));
}

void outbox_close(Outbox* outbox) {
  Locked locked(outbox);
  outbox->closed = 1;
  drop_queue(outbox);
}

bool outbox_take(Outbox* outbox, OutLine* line) {
  Locked locked(outbox);
  if (outbox->head == nullptr) return false;
  *line = OutLine{};
  line->sent = 0;
  switch (outbox->head->kind) {
    case OUT_ALL_VALUES: take_all_values(outbox, line); break;
    case OUT_TEXT: take_text(outbox, line); break;
    case OUT_VALUE:
    case OUT_SIZE:
    case OUT_SCALE: take_slot(outbox, line); break;
  }
  return true;
}

void outbox_line_free(OutLine* line) {
  free(line->text);
  *line = OutLine{};
}
