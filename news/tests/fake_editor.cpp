/*
 * Copies each text, so the sender may free its buffer afterwards.
 */
#include "fake_editor.h"

#include "editor/editor.h"

void editor_send_text(Editor* editor, const char* text) { editor->sent.emplace_back(text); }
