// A stand-in for the editor in the store's tests: editor_send_text records each text in the
// Editor it is given, so tests need no window, thread or browser. Each test thread uses its
// own Editor, so the recording needs no lock.
#pragma once

#include <string>
#include <vector>

struct Editor {
  std::vector<std::string> sent;  // the texts given to editor_send_text, in order
};
