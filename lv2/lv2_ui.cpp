// The LV2 UI: instantiate, cleanup, port_event, the idle and resize interfaces and the editor
// callbacks. The host calls all of them on its UI thread, and the editor calls the callbacks
// on that same thread (on Windows it relays the page's gestures there, on Linux editor_idle
// runs them), so nothing here needs a lock.
#include "lv2/lv2_ui.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2_util.h>
#include <lv2/options/options.h>

#include "editor/editor.h"
#include "editor/editor_status.h"
#include "lv2/lv2_ports.h"
#include "yawpa_settings.h"
#if defined(YAWPA_LV2_NEWS)
#include "news/news_store.h"
#endif
#if defined(YAWPA_LV2_PRESETS)
#include "presets/preset_store.h"
#endif

namespace {

constexpr int32_t UI_WIDTH = 700;
constexpr int32_t UI_HEIGHT = 677;
constexpr uint32_t FLOAT_PROTOCOL = 0;  // port_event / write format of a plain float
// The scales the editor shows the page at; another ui:scaleFactor is no screen's and is ignored.
constexpr double MIN_SCALE = 0.5;
constexpr double MAX_SCALE = 4.0;
// Options read before giving up on a list whose end the host forgot.
constexpr uint32_t MAX_OPTIONS = 256;

Lv2Ui* ui_of(void* handle) { return static_cast<Lv2Ui*>(handle); }

// The bundle folder holds "index.html" and the browser's loader ("WebView2Loader.dll" on
// Windows, the "yawpa-editor" process on Linux); the editor wants it without a trailing
// separator, which hosts usually give.
const char* bundle_dir(void* ui) { return ui_of(ui)->bundle_path; }

char* copy_folder(const char* path) {
  size_t n = strlen(path);
  while (n > 1 && (path[n - 1] == '/' || path[n - 1] == '\\')) --n;
  char* out = static_cast<char*>(malloc(n + 1));
  if (!out) return nullptr;
  memcpy(out, path, n);
  out[n] = '\0';
  return out;
}

// The host's ui:scaleFactor among its options, or 0 for none: it counts only as one atom
// Float (a value of another type or size may be anything) within the scales the editor takes.
// Without a map the keys cannot be told apart.
double read_scale(LV2_URID_Map* map, const LV2_Options_Option* options) {
  if (!map || !options) return 0.0;
  const LV2_URID scale_key = map->map(map->handle, LV2_UI__scaleFactor);
  const LV2_URID float_type = map->map(map->handle, LV2_ATOM__Float);
  double scale = 0.0;
  for (uint32_t i = 0; i < MAX_OPTIONS && (options[i].key || options[i].value); ++i) {
    const LV2_Options_Option& o = options[i];
    if (!scale_key || o.key != scale_key || o.type != float_type || o.size != sizeof(float) || !o.value) continue;
    float f;
    memcpy(&f, o.value, sizeof f);
    // Also false for NaN; an invalid one leaves what an earlier valid one gave.
    if (f >= MIN_SCALE && f <= MAX_SCALE) scale = f;
  }
  return scale;
}

// A side of the page's, in CSS pixels, as the host's device pixels at scale: rounded up, so
// that the page gets at least its own size, and never beyond what the editor takes.
int32_t scaled(int32_t side, double scale) {
  const double pixels = std::ceil(side * scale - 1e-6);
  return pixels < EDITOR_MAX_SIDE ? int32_t(pixels) : EDITOR_MAX_SIDE;
}

// The features instantiate reads: the log and map as the plug-in reads them, then parent,
// touch, options and (Linux) resize in order (a later duplicate wins).
void read_features(Lv2Ui* ui, const LV2_Feature* const* features, void** parent) {
  LV2_Log_Log* log = nullptr;
  lv2_features_query(features, LV2_LOG__log, &log, false, LV2_URID__map, &ui->map, false, nullptr);
  lv2_log_logger_init(&ui->logger, ui->map, log);
  if (!ui->map) lv2_log_error(&ui->logger, "Missing feature <%s>\n", LV2_URID__map);
  const LV2_Options_Option* options = nullptr;
  for (const LV2_Feature* const* f = features; f && *f; ++f) {
    if (!(*f)->URI) continue;
    if (strcmp((*f)->URI, LV2_UI__parent) == 0) *parent = (*f)->data;
    if (strcmp((*f)->URI, LV2_OPTIONS__options) == 0) options = static_cast<const LV2_Options_Option*>((*f)->data);
    if (strcmp((*f)->URI, LV2_UI__touch) == 0 && (*f)->data) {
      ui->touch = *static_cast<const LV2UI_Touch*>((*f)->data);
      ui->touch_available = ui->touch.touch != nullptr;
    }
#if !defined(_WIN32)
    if (strcmp((*f)->URI, LV2_UI__resize) == 0 && (*f)->data) {
      ui->resize = *static_cast<const LV2UI_Resize*>((*f)->data);
      ui->resize_available = ui->resize.ui_resize != nullptr;
    }
#endif
  }
  const double given = read_scale(ui->map, options);
  ui->scale_given = given > 0;
  ui->scale = ui->scale_given ? given : 1.0;
}

// ---- LV2UI_Descriptor [host UI thread] ----

LV2UI_Handle ui_instantiate(const LV2UI_Descriptor*, const char*, const char* bundle_path,
                            LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                            const LV2_Feature* const* features) {
  if (widget) *widget = nullptr;
  if (!bundle_path || !widget) return nullptr;
  void* memory = calloc(1, sizeof(Lv2Ui));
  if (!memory) return nullptr;
  Lv2Ui* ui = new (memory) Lv2Ui{};
  for (float& shown : ui->outputs_shown) shown = std::numeric_limits<float>::quiet_NaN();
  ui->bundle_path = copy_folder(bundle_path);
  if (!ui->bundle_path) {
    free(ui);
    return nullptr;
  }
  void* parent = nullptr;
  read_features(ui, features, &parent);
  ui->write = write;
  ui->controller = controller;
  // The preset store's handler takes the format's name as its data: the state block it
  // writes says which format saved it.
  static const EditorMessageHandler kStores = {
      const_cast<char*>("lv2"),
#if defined(YAWPA_LV2_NEWS)
      news_store_handle_message,
#else
      nullptr,
#endif
#if defined(YAWPA_LV2_PRESETS)
      preset_store_handle_message,
#else
      nullptr,
#endif
  };
  const EditorCallbacks callbacks = {ui, "lv2", bundle_dir, bundle_dir, lv2_ui_param_begin, lv2_ui_param_set,
                                     lv2_ui_param_end, lv2_ui_log_line};
  const int32_t width = scaled(UI_WIDTH, ui->scale), height = scaled(UI_HEIGHT, ui->scale);
  const bool any_store = kStores.handler || kStores.preset_handler;
  ui->editor = editor_create(parent ? 1 : 0, parent, &callbacks, any_store ? &kStores : nullptr, width, height,
                             EDITOR_VALUE_COUNT);
  if (!ui->editor) {
    free(ui->bundle_path);
    free(ui);
    return nullptr;
  }
  // A scale the host gave keeps the page at its CSS size in the window's device pixels;
  // without one the editor follows the screen's own (Windows: the window's DPI).
  if (ui->scale_given) editor_set_scale(ui->editor, ui->scale);
  *widget = editor_web_window(ui->editor);
  // An X11 host sizes its window to the widget only when told; Windows hosts read the window.
  if (ui->resize_available) ui->resize.ui_resize(ui->resize.handle, width, height);
  return ui;
}

void ui_cleanup(LV2UI_Handle handle) {
  Lv2Ui* ui = ui_of(handle);
  editor_destroy(ui->editor);
  free(ui->bundle_path);
  free(ui);
}

static_assert(sizeof(Lv2Ui::outputs_shown) / sizeof(float) == LV2_PORT_COUNT - LV2_PORT_FIRST_OUTPUT);

// The editor's index of output port 35..39: the parameter's for the four outputs, the status
// value's for the MIDI pedal, which the page shows as on or off only.
uint32_t output_index(uint32_t port) {
  return port == LV2_PORT_MIDI_PEDAL ? EDITOR_STATUS_MIDI_PEDAL : port - LV2_PORT_FIRST_INPUT;
}

// Inputs are shown as engine values (port 34: enabled becomes bypass), outputs unchanged but
// the MIDI pedal's, which is 1 or 0 as a toggled port reads. A value that is not finite, a
// port outside 3..39 or a buffer that is not one float is ignored.
void ui_port_event(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
  if (!buffer || format != FLOAT_PROTOCOL || size < sizeof(float)) return;
  float x;
  memcpy(&x, buffer, sizeof x);
  if (!std::isfinite(x)) return;
  Lv2Ui* ui = ui_of(handle);
  if (port >= LV2_PORT_FIRST_OUTPUT && port < LV2_PORT_COUNT) {
    // Hosts send the outputs on a clock, changed or not (jalv 30 times a second): a value the
    // editor already shows is not sent again, as each message costs the page work.
    if (port == LV2_PORT_MIDI_PEDAL) x = x > 0.0f ? 1.0f : 0.0f;
    float& shown = ui->outputs_shown[port - LV2_PORT_FIRST_OUTPUT];
    if (x == shown) return;
    shown = x;
    editor_set_value(ui->editor, output_index(port), x);
  } else if (port >= LV2_PORT_FIRST_INPUT && port < LV2_PORT_FIRST_OUTPUT) {
    const uint32_t p = port - LV2_PORT_FIRST_INPUT;
    editor_set_value(ui->editor, p, lv2_port_convert(p, x, x));
  }
}

// Runs the page's gestures that wait for this thread (Linux); the UI never asks the host to
// close it.
int ui_idle(LV2UI_Handle handle) {
  editor_idle(ui_of(handle)->editor);
  return 0;
}

const LV2UI_Idle_Interface kIdle = {ui_idle};

#if defined(_WIN32)
const void* ui_extension_data(const char* uri) {
  return uri && strcmp(uri, LV2_UI__idleInterface) == 0 ? &kIdle : nullptr;
}
#else
// The host resized its window: the editor's window follows. Sizes the editor does not take
// (0, negative, huge) change nothing and are refused; a size below the page's smallest (in
// device pixels at the UI's scale) gives the smallest, where the page stops shrinking.
int ui_resize(LV2UI_Feature_Handle handle, int width, int height) {
  if (width < 1 || height < 1 || width > EDITOR_MAX_SIDE || height > EDITOR_MAX_SIDE) return 1;
  Lv2Ui* ui = ui_of(handle);
  const int32_t min_width = scaled(EDITOR_MIN_WIDTH, ui->scale), min_height = scaled(EDITOR_MIN_HEIGHT, ui->scale);
  editor_set_size(ui->editor, width < min_width ? min_width : width, height < min_height ? min_height : height);
  return 0;
}

// The interface's handle is unused: hosts call it with the UI's own handle.
const LV2UI_Resize kResize = {nullptr, ui_resize};

const void* ui_extension_data(const char* uri) {
  if (!uri) return nullptr;
  if (strcmp(uri, LV2_UI__idleInterface) == 0) return &kIdle;
  if (strcmp(uri, LV2_UI__resize) == 0) return &kResize;
  return nullptr;
}
#endif

// ---- Editor callbacks [host UI thread] ----

enum class Edit { Begin, Set, End };

void ui_edit(void* handle, uint32_t index, float v, Edit kind) {
  Lv2Ui* ui = ui_of(handle);
  // A value the page made up would be written to the port as it is.
  if (index >= PARAM_INPUT_COUNT || !std::isfinite(v) || !ui->write) return;
  const uint32_t port = index + LV2_PORT_FIRST_INPUT;
  // Engine to port is the same mapping as port to engine: the bypass inverts either way.
  const float value = lv2_port_convert(index, v, v);
  if (kind == Edit::Begin && ui->touch_available) ui->touch.touch(ui->touch.handle, port, true);
  ui->write(ui->controller, port, sizeof value, FLOAT_PROTOCOL, &value);
  if (kind == Edit::End && ui->touch_available) ui->touch.touch(ui->touch.handle, port, false);
}

}  // namespace

void lv2_ui_param_begin(void* ui, uint32_t index, float value) { ui_edit(ui, index, value, Edit::Begin); }
void lv2_ui_param_set(void* ui, uint32_t index, float value) { ui_edit(ui, index, value, Edit::Set); }
void lv2_ui_param_end(void* ui, uint32_t index, float value) { ui_edit(ui, index, value, Edit::End); }

bool lv2_ui_log_line(void* ui, const char* line) {
  auto* u = static_cast<Lv2Ui*>(ui);
  if (u->logger.log == nullptr) return false;
  lv2_log_error(&u->logger, "%s", line);
  return true;
}

const LV2UI_Descriptor lv2_ui_descriptor = {
    YAWPA_LV2_URI "#ui",  // URI
    ui_instantiate,       // instantiate
    ui_cleanup,           // cleanup
    ui_port_event,        // port_event
    ui_extension_data,    // extension_data
};
