// A plug-in-like module made of the whole store and nothing of ours but an editor_send_text:
// it links only when the store needs no other symbol of the project, and (checked by
// check_module_imports.sh) on Windows it imports nothing but system DLLs.
#include "editor/editor.h"
#include "news/news_store.h"

void editor_send_text(Editor*, const char*) {}
