// PluginView: the IPlugView the controller creates for "editor". It opens the web editor in
// the host's window, reports and applies its size (device pixels: the host's content scale
// factor times the page's CSS pixels), drives the editor's idle entry from a
// 20 ms timer (and on Linux the editor's wake descriptor, both through the host's run loop),
// and turns the page's gestures into the host's beginEdit / performEdit / endEdit with
// normalised values while keeping the controller's plain values in step. Values travelling
// the other way (host to page) go through the controller, which calls editor_set_value for
// every open view. The parent is an HWND on Windows and an X11 window id on Linux.
#pragma once

#include <cstdint>

#include "vst3/view_idle.h"
#include "vst3/vst3_view.h"

struct Editor;
struct PluginController;

struct PluginView {
  const Vst3PlugViewTable* plug_view;  // the IPlugView table
  const Vst3PlugViewContentScaleSupportTable* scale_support;  // the content-scale face's table
  int32_t reference_count;             // plain
  Vst3PlugFrame* frame;                // stored by setFrame, not referenced; asked for the run loop (Linux)
  Editor* editor;                      // null while detached
  PluginController* controller;        // the owner, not referenced; null once it is gone
  ViewIdle idle;                       // what drives editor_idle while attached
  double scale;                        // device pixels per CSS pixel: the host's factor, else 1
  bool host_scale;                     // the host gave the factor; else the editor follows its window's DPI
};

// The default editor size in CSS pixels; getSize reports it times the host's content scale
// factor, in device pixels, while detached.
enum : int32_t { VIEW_DEFAULT_WIDTH = 700, VIEW_DEFAULT_HEIGHT = 677 };

// The content scale factors a view accepts; others are refused and change nothing.
constexpr float VIEW_MIN_SCALE = 0.5f;
constexpr float VIEW_MAX_SCALE = 4.0f;

// A detached view of controller with reference count 1, or null when memory runs out.
// [host UI thread]
PluginView* view_create(PluginController* controller);

// The view's IPlugView face, as createView hands it to the host. [any thread]
Vst3PlugView* view_face(PluginView* view);

// The view's IPlugViewContentScaleSupport face, as its queryInterface hands it out. [any thread]
Vst3PlugViewContentScaleSupport* view_scale_face(PluginView* view);

// The three edit functions the editor calls with a page value (plain, float): a toggle snaps
// at 0.5, the integer parameter rounds half away from zero, then the value is clamped to the
// parameter's range (32..35: the output ranges), stored in the controller and sent to the
// component handler normalised (begin: beginEdit then performEdit; set: performEdit; end:
// performEdit then endEdit). A value that is not finite, an index beyond 35, or no handler
// or no controller: nothing happens. [host UI thread]
void view_param_begin(void* view, uint32_t index, float value);
void view_param_set(void* view, uint32_t index, float value);
void view_param_end(void* view, uint32_t index, float value);

// Shows a value in the page when the view has an open editor; else nothing. [host UI thread]
void view_show_value(PluginView* view, uint32_t index, float value);

// The controller is going away: the view stops using it (its edits then do nothing).
// [host UI thread]
void view_lose_controller(PluginView* view);
