// The store behind the editor: each "p " message of the page is answered from the user's
// folder as it is now, and the reply goes back to the page that asked.
#include <cstdlib>
#include <cstring>

#include "editor/editor.h"
#include "presets/preset_store.h"

void preset_store_handle_message(Editor* editor, void* user_data, const char* text) {
  if (text == nullptr) return;
  // The folder is looked up per request: it is cheap, and a store that keeps nothing cannot
  // disagree with another editor's, or with a host that moved the Documents folder.
  PresetStore store;
  preset_store_open_user(&store, user_data ? static_cast<const char*>(user_data) : "vst3");
  char* reply = preset_store_answer(&store, text, strlen(text));
  if (reply != nullptr) editor_send_preset(editor, reply);
  free(reply);
}
