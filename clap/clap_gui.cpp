// The gui extension: the editor embedded in the host's window (floating windows are not
// offered: every host embeds, and the page has no title bar of its own to need one). The host
// calls every slot on its main thread, which is also where the editor calls the gesture
// callbacks (Windows relays them there, Linux runs them from editor_idle in the tick), so the
// record is used without a lock. Sizes are device pixels: the scale times the page's CSS
// pixels.
#include "clap/clap_gui.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "clap/clap_gui_record.h"
#include "editor/editor.h"
#if defined(YAWPA_CLAP_NEWS)
#include "news/news_store.h"
#endif
#if defined(YAWPA_CLAP_PRESETS)
#include "presets/preset_store.h"
#endif

namespace {

#if defined(_WIN32)
constexpr const char* kApi = CLAP_WINDOW_API_WIN32;
#else
constexpr const char* kApi = CLAP_WINDOW_API_X11;
#endif

ClapPlugin* self(const clap_plugin* face) { return clap_plugin_from(face); }
ClapGui* gui_of(const clap_plugin* face) { return self(face)->gui; }

bool api_is_ours(const char* api, bool is_floating) { return api && !is_floating && strcmp(api, kApi) == 0; }

// A CSS-pixel side in device pixels at the gui's scale.
int32_t scaled(const ClapGui* g, int32_t css) { return static_cast<int32_t>(std::lround(css * g->scale)); }

// A side the page supports: from its smallest (CSS pixels at the scale) to the editor's largest.
uint32_t side_within(uint32_t side, int32_t smallest) {
  if (side < static_cast<uint32_t>(smallest)) return static_cast<uint32_t>(smallest);
  return side > static_cast<uint32_t>(EDITOR_MAX_SIDE) ? static_cast<uint32_t>(EDITOR_MAX_SIDE) : side;
}

bool side_accepted(uint32_t side) { return side >= 1 && side <= static_cast<uint32_t>(EDITOR_MAX_SIDE); }

uint32_t bits_of(float value) {
  uint32_t b;
  memcpy(&b, &value, sizeof b);
  return b;
}

// The folders the editor is given, from the one init learned: the library's own (the editor
// process or the browser loader lie beside it) and its Resources. Windows hosts may write
// either separator; the editor compares the page's addresses with the folder, so it gets one.
void fill_folders(ClapGui* g) {
  snprintf(g->loader_dir, sizeof g->loader_dir, "%s", clap_plugin_folder());
#if defined(_WIN32)
  for (char* c = g->loader_dir; *c; ++c) *c = *c == '/' ? '\\' : *c;
#endif
  snprintf(g->resources_dir, sizeof g->resources_dir, "%s%cResources", g->loader_dir, CLAP_GUI_SEPARATOR);
}

// ---- Editor callbacks [main thread] ----

const char* loader_dir(void* user) { return static_cast<ClapGui*>(user)->loader_dir; }
const char* resources_dir(void* user) { return static_cast<ClapGui*>(user)->resources_dir; }

// The editor's line without its '\n', to the host's log as an error: the editor says only why
// it could not open.
bool log_line(void* user, const char* line) {
  const ClapPlugin* p = static_cast<ClapGui*>(user)->plugin;
  if (!p->host_log || !p->host_log->log || !line) return false;
  char text[1024];
  snprintf(text, sizeof text, "%s", line);
  const size_t n = strlen(text);
  if (n > 0 && text[n - 1] == '\n') text[n - 1] = '\0';
  p->host_log->log(p->host, CLAP_LOG_ERROR, text);
  return true;
}

enum class Edit { Begin, Set, End };

// A page value becomes the parameter's (a toggle snaps, the integer one rounds, all clamp to
// the range), handed on as a gesture. The page already shows its own value: it is marked sent,
// and only a conditioned one that differs goes back to it at the next tick.
void gui_edit(void* user, uint32_t index, float value, Edit kind) {
  ClapGui* g = static_cast<ClapGui*>(user);
  // A value the page made up (NaN, infinity) would become a NaN parameter value.
  if (index >= PARAM_INPUT_COUNT || !std::isfinite(value)) return;
  const float plain = static_cast<float>(param_condition(index, static_cast<double>(value)));
  g->sent[index] = bits_of(value);
  if (kind == Edit::Begin) clap_plugin_gesture(g->plugin, index, CLAP_GESTURE_BEGIN, plain);
  clap_plugin_gesture(g->plugin, index, CLAP_GESTURE_VALUE, plain);
  if (kind == Edit::End) clap_plugin_gesture(g->plugin, index, CLAP_GESTURE_END, plain);
}

void gui_begin(void* user, uint32_t index, float value) { gui_edit(user, index, value, Edit::Begin); }
void gui_set(void* user, uint32_t index, float value) { gui_edit(user, index, value, Edit::Set); }
void gui_end(void* user, uint32_t index, float value) { gui_edit(user, index, value, Edit::End); }

// Every value at once, so that the page starts in step.
void push_all(ClapGui* g) {
  for (uint32_t i = 0; i < EDITOR_VALUE_COUNT; ++i) {
    const float v = clap_plugin_shown_value(g->plugin, i);
    g->sent[i] = bits_of(v);
    editor_set_value(g->editor, i, v);
  }
}

// Opens the editor into parent and starts its tick; false with nothing left behind.
bool gui_open(ClapGui* g, void* parent) {
  // The preset store's handler takes the format's name as its data: the state block it
  // writes says which format saved it.
  static const EditorMessageHandler kStores = {
      const_cast<char*>("clap"),
#if defined(YAWPA_CLAP_NEWS)
      news_store_handle_message,
#else
      nullptr,
#endif
#if defined(YAWPA_CLAP_PRESETS)
      preset_store_handle_message,
#else
      nullptr,
#endif
  };
  const EditorCallbacks callbacks = {g, "clap", loader_dir, resources_dir, gui_begin, gui_set, gui_end, log_line};
  fill_folders(g);
  const bool any_store = kStores.handler || kStores.preset_handler;
  g->editor = editor_create(1, parent, &callbacks, any_store ? &kStores : nullptr, g->width, g->height,
                            EDITOR_VALUE_COUNT);
  if (!g->editor) return false;
  if (!clap_gui_idle_start(g)) {
    editor_destroy(g->editor);
    g->editor = nullptr;
    return false;
  }
  // Without the host's scale the editor takes its window's DPI itself (Windows).
  if (g->host_scale) editor_set_scale(g->editor, g->scale);
  if (!g->visible) clap_gui_show_window(g, false);
  push_all(g);
  return true;
}

// The tick stops first, so that it never runs with an editor that is gone.
void gui_close(ClapGui* g) {
  clap_gui_idle_stop(g);
  if (g->editor) editor_destroy(g->editor);
  g->editor = nullptr;
}

// The size the host proposes, made one the page supports. [main thread]
void adjust(const ClapGui* g, uint32_t* width, uint32_t* height) {
  *width = side_within(*width, scaled(g, EDITOR_MIN_WIDTH));
  *height = side_within(*height, scaled(g, EDITOR_MIN_HEIGHT));
}

// An open editor keeps its size in CSS pixels when the scale changes: the window grows or
// shrinks by the ratio, within what the page supports, once the host agreed to the new size (a
// host that refuses keeps its window, and ours with it). Before it opens, the size it will
// open at follows: the default at the new scale, or the host's size by the ratio.
void rescale(ClapGui* g, double from) {
  int32_t width = g->width, height = g->height;
  if (g->editor) editor_get_size(g->editor, &width, &height);
  uint32_t w = static_cast<uint32_t>(std::lround(width * (g->scale / from)));
  uint32_t h = static_cast<uint32_t>(std::lround(height * (g->scale / from)));
  if (!g->editor && !g->size_given) {
    w = static_cast<uint32_t>(scaled(g, CLAP_GUI_DEFAULT_WIDTH));
    h = static_cast<uint32_t>(scaled(g, CLAP_GUI_DEFAULT_HEIGHT));
  }
  adjust(g, &w, &h);
  if (!g->editor) {
    g->width = static_cast<int32_t>(w);
    g->height = static_cast<int32_t>(h);
    return;
  }
  if (w == static_cast<uint32_t>(width) && h == static_cast<uint32_t>(height)) return;
  const clap_host_gui* host_gui = g->plugin->host_gui;
  if (host_gui && host_gui->request_resize && !host_gui->request_resize(g->plugin->host, w, h)) return;
  editor_set_size(g->editor, static_cast<int32_t>(w), static_cast<int32_t>(h));
}

// ---- clap_plugin_gui [main thread] ----

bool CLAP_ABI gui_is_api_supported(const clap_plugin*, const char* api, bool is_floating) {
  return api_is_ours(api, is_floating);
}

bool CLAP_ABI gui_get_preferred_api(const clap_plugin*, const char** api, bool* is_floating) {
  if (!api || !is_floating) return false;
  *api = kApi;
  *is_floating = false;
  return true;
}

bool CLAP_ABI gui_create(const clap_plugin* face, const char* api, bool is_floating) {
  ClapPlugin* p = self(face);
  CLAP_CHECK_MAIN_THREAD(p);
  if (p->gui || !api_is_ours(api, is_floating) || !clap_gui_idle_possible(p)) return false;
  void* memory = calloc(1, sizeof(ClapGui));
  if (!memory) return false;
  ClapGui* g = new (memory) ClapGui();
  g->plugin = p;
  g->scale = 1;
  g->width = CLAP_GUI_DEFAULT_WIDTH;
  g->height = CLAP_GUI_DEFAULT_HEIGHT;
  g->visible = true;
  g->idle = ClapGuiIdle{};
#if !defined(_WIN32)
  g->idle.fd = -1;
#endif
  p->gui = g;
  return true;
}

void CLAP_ABI gui_destroy(const clap_plugin* face) {
  CLAP_CHECK_MAIN_THREAD(self(face));
  clap_gui_destroy_for(self(face));
}

// The screen's scale as the host knows it (1.5 at 150 %). One that is not finite or outside
// 0.5..4 is refused and changes nothing; otherwise sizes from now on are device pixels at it.
bool CLAP_ABI gui_set_scale(const clap_plugin* face, double scale) {
  ClapGui* g = gui_of(face);
  CLAP_CHECK_MAIN_THREAD(self(face));
  if (!g || !std::isfinite(scale) || scale < CLAP_GUI_MIN_SCALE || scale > CLAP_GUI_MAX_SCALE) return false;
  const double from = g->scale;
  g->scale = scale;
  g->host_scale = true;
  if (g->editor) editor_set_scale(g->editor, scale);
  if (scale != from) rescale(g, from);
  return true;
}

// The editor window's size while it is open, else the size it will open at.
bool CLAP_ABI gui_get_size(const clap_plugin* face, uint32_t* width, uint32_t* height) {
  const ClapGui* g = gui_of(face);
  CLAP_CHECK_MAIN_THREAD(self(face));
  if (!g || !width || !height) return false;
  int32_t w = g->width, h = g->height;
  if (g->editor) editor_get_size(g->editor, &w, &h);
  *width = static_cast<uint32_t>(w);
  *height = static_cast<uint32_t>(h);
  return true;
}

bool CLAP_ABI gui_can_resize(const clap_plugin* face) { return gui_of(face) != nullptr; }

// Free in both directions: the page lays itself out for any shape from its smallest up.
bool CLAP_ABI gui_get_resize_hints(const clap_plugin* face, clap_gui_resize_hints* hints) {
  if (!gui_of(face) || !hints) return false;
  *hints = clap_gui_resize_hints{true, true, false, 0, 0};
  return true;
}

// The nearest size the page supports: below 500 by 480 CSS pixels its text and targets would
// be too small, so a smaller proposal grows to that.
bool CLAP_ABI gui_adjust_size(const clap_plugin* face, uint32_t* width, uint32_t* height) {
  const ClapGui* g = gui_of(face);
  CLAP_CHECK_MAIN_THREAD(self(face));
  if (!g || !width || !height) return false;
  adjust(g, width, height);
  return true;
}

// The host's size, as it gives it (it asked adjust_size first if it cared); a side of 0 or
// beyond the editor's largest is refused and changes nothing.
bool CLAP_ABI gui_set_size(const clap_plugin* face, uint32_t width, uint32_t height) {
  ClapGui* g = gui_of(face);
  CLAP_CHECK_MAIN_THREAD(self(face));
  if (!g || !side_accepted(width) || !side_accepted(height)) return false;
  if (g->editor) {
    editor_set_size(g->editor, static_cast<int32_t>(width), static_cast<int32_t>(height));
    return true;
  }
  g->width = static_cast<int32_t>(width);
  g->height = static_cast<int32_t>(height);
  g->size_given = true;
  return true;
}

// The host's window, once: an HWND on Windows, an X11 window id on Linux.
bool CLAP_ABI gui_set_parent(const clap_plugin* face, const clap_window* window) {
  ClapGui* g = gui_of(face);
  CLAP_CHECK_MAIN_THREAD(self(face));
  if (!g || g->editor || !window || !api_is_ours(window->api, false)) return false;
#if defined(_WIN32)
  void* parent = window->win32;
#else
  void* parent = reinterpret_cast<void*>(static_cast<uintptr_t>(window->x11));
#endif
  if (!parent) return false;
  return gui_open(g, parent);
}

// Floating windows only, which this editor does not offer.
bool CLAP_ABI gui_set_transient(const clap_plugin*, const clap_window*) { return false; }
void CLAP_ABI gui_suggest_title(const clap_plugin*, const char*) {}

bool set_visible(const clap_plugin* face, bool visible) {
  ClapGui* g = gui_of(face);
  CLAP_CHECK_MAIN_THREAD(self(face));
  if (!g) return false;
  g->visible = visible;
  if (g->editor) clap_gui_show_window(g, visible);
  return true;
}

bool CLAP_ABI gui_show(const clap_plugin* face) { return set_visible(face, true); }
// The page keeps everything; it only stops being sent values until it shows again.
bool CLAP_ABI gui_hide(const clap_plugin* face) { return set_visible(face, false); }

const clap_plugin_gui kGui = {
    gui_is_api_supported,   // is_api_supported
    gui_get_preferred_api,  // get_preferred_api
    gui_create,             // create
    gui_destroy,            // destroy
    gui_set_scale,          // set_scale
    gui_get_size,           // get_size
    gui_can_resize,         // can_resize
    gui_get_resize_hints,   // get_resize_hints
    gui_adjust_size,        // adjust_size
    gui_set_size,           // set_size
    gui_set_parent,         // set_parent
    gui_set_transient,      // set_transient
    gui_suggest_title,      // suggest_title
    gui_show,               // show
    gui_hide,               // hide
};

}  // namespace

const void* clap_gui_extension(void) { return &kGui; }

void clap_gui_destroy_for(ClapPlugin* plugin) {
  ClapGui* g = plugin->gui;
  if (!g) return;
  gui_close(g);
  plugin->gui = nullptr;
  g->~ClapGui();
  free(g);
}

// The values are polled rather than pushed: the audio side must not call the editor, and the
// host, a restored state and the engine's outputs all write shown values. Only those that
// changed cost the page any work.
void clap_gui_tick(ClapGui* gui) {
  if (!gui->editor) return;
  editor_idle(gui->editor);
  if (!gui->visible) return;
  for (uint32_t i = 0; i < EDITOR_VALUE_COUNT; ++i) {
    const float v = clap_plugin_shown_value(gui->plugin, i);
    const uint32_t b = bits_of(v);
    if (b == gui->sent[i] || !std::isfinite(v)) continue;
    gui->sent[i] = b;
    editor_set_value(gui->editor, i, v);
  }
}
