// The editor's side of the page protocol (Windows): acting on page messages and posting
// values and texts to the page. The texts themselves are read and written by page_message.
#include <bit>
#include <cstdlib>
#include <cstring>

#include "editor/windows/editor_internal.h"
#include "editor/page_message.h"

namespace {

// Posts one text through the web view of the controller; skipped without one.
void post_to_page(Editor* editor, const wchar_t* text) {
  ICoreWebView2Controller* controller = editor->controller;
  if (controller == nullptr) return;
  ICoreWebView2* web_view = nullptr;
  if (FAILED(controller->table->get_CoreWebView2(controller, &web_view)) || web_view == nullptr) return;
  web_view->table->PostWebMessageAsString(web_view, text);
  web_view->table->Release(web_view);
}

typedef void (*ParamCallback)(void* user_data, uint32_t index, float value);

ParamCallback relay_for(const EditorCallbacks* callbacks, PageMessageKind kind) {
  switch (kind) {
    case PAGE_MESSAGE_BEGIN: return callbacks->param_begin;
    case PAGE_MESSAGE_SET: return callbacks->param_set;
    case PAGE_MESSAGE_END: return callbacks->param_end;
    default: return nullptr;
  }
}

}  // namespace

void editor_post_value(Editor* editor, uint32_t index, float value) {
  if (index >= editor->parameter_count) return;
  editor->values[index] = value;
  char text[PAGE_VALUE_TEXT_SIZE];
  page_format_value(text, index, std::bit_cast<uint32_t>(value));
  wchar_t wide[PAGE_VALUE_TEXT_SIZE];
  for (size_t i = 0; i < PAGE_VALUE_TEXT_SIZE; ++i) wide[i] = wchar_t(text[i]);
  post_to_page(editor, wide);
}

namespace {

// Posts letter + " " + text; a text that is not UTF-8 is dropped.
void post_lettered_text(Editor* editor, wchar_t letter, const char* text) {
  int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
  if (units <= 0) return;
  wchar_t* message = static_cast<wchar_t*>(malloc((size_t(units) + 2) * sizeof(wchar_t)));
  if (message == nullptr) return;
  message[0] = letter;
  message[1] = L' ';
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, message + 2, units);
  post_to_page(editor, message);
  free(message);
}

}  // namespace

void post_page_text(Editor* editor, const char* text) { post_lettered_text(editor, L'm', text); }

// The preset handler runs on the editor thread, inside dispatch_page_message: its reply is
// posted there and then, and a call from any other thread has no web view to post to.
void editor_send_preset(Editor* editor, const char* text) {
  if (editor == nullptr || text == nullptr || GetCurrentThreadId() != editor->editor_thread_id) return;
  post_lettered_text(editor, L'p', text);
}

void dispatch_page_message(Editor* editor, const EditorCallbacks* callbacks, const char* text) {
  PageMessage message = page_message_parse(text, editor->parameter_count);
  switch (message.kind) {
    case PAGE_MESSAGE_BEGIN:
    case PAGE_MESSAGE_SET:
    case PAGE_MESSAGE_END: {
      float value = std::bit_cast<float>(message.bits);
      editor->values[message.index] = value;
      // The text is parsed completely: the relay may wait and a later message reuse its buffer.
      if (ParamCallback relay = relay_for(callbacks, message.kind)) relay(callbacks->user_data, message.index, value);
      return;
    }
    case PAGE_MESSAGE_GET_ALL:
      for (uint64_t i = 0; i < editor->parameter_count; ++i) editor_post_value(editor, uint32_t(i), editor->values[i]);
      return;
    case PAGE_MESSAGE_TEXT:
      if (editor->message_handler.handler != nullptr)
        editor->message_handler.handler(editor, editor->message_handler.user_data, message.text);
      return;
    case PAGE_MESSAGE_KEY:
      forward_key_to_host(editor, message);
      return;
    case PAGE_MESSAGE_PRESET:
      if (editor->message_handler.preset_handler != nullptr)
        editor->message_handler.preset_handler(editor, editor->message_handler.user_data, message.text);
      return;
    case PAGE_MESSAGE_IGNORED:
      return;
  }
}
