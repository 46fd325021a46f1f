// The editor where no browser control exists yet (the Linux build): nothing opens, so an
// adapter sees a failure to open and never holds an Editor; the other functions accept the
// null they would be given.
#include "editor/editor.h"

Editor* editor_create(uint8_t, void*, const EditorCallbacks*, const EditorMessageHandler*, int32_t, int32_t, uint64_t) {
  return nullptr;
}

void editor_set_value(Editor*, uint64_t, float) {}

void editor_send_text(Editor*, const char*) {}

void editor_idle(Editor*) {}

int editor_wake_fd(const Editor*) { return -1; }

void* editor_web_window(const Editor*) { return nullptr; }

void editor_set_size(Editor*, int32_t, int32_t) {}

bool editor_get_size(const Editor*, int32_t*, int32_t*) { return false; }

void editor_destroy(Editor*) {}
