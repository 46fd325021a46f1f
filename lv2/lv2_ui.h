// Lv2Ui: the LV2 UI exported from the plug-in's own binary (a Windows window shown by WebView2,
// or on Linux an X11 window of the editor process). It shows the web editor in the host's
// window and talks to the plug-in only the LV2 way: the page's gestures go to the host
// through its write function, bracketed by the touch feature when offered, and the host
// reports port values back through port_event. On Linux the page's gestures reach the host
// in the idle call, on the host's UI thread.
// Values in the editor are engine values; ports differ only for the bypass (port 34 holds
// the enabled state), and both directions share the plug-in's port conversion. Port 39, the
// MIDI pedal's, reaches the page as the editor's status value, not as a parameter.
// Sizes are the host's device pixels: a host that gives ui:scaleFactor (the options feature)
// gets the page's sizes times that scale (the page, drawn in rem, grows with its window).
#pragma once

#include <cstdint>

#include <lv2/log/logger.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

struct Editor;

struct Lv2Ui {
  Editor* editor;              // the editor, open for the UI's whole life
  char* bundle_path;           // copy of the bundle path, without a trailing separator
  LV2_Log_Logger logger;       // the host's log (may be absent) with its level URIDs
  LV2_URID_Map* map;           // the host's map (may be null); only binds the logger
  LV2UI_Write_Function write;  // the host's write function
  LV2UI_Controller controller; // passed back to write
  bool touch_available;        // the host offered LV2_UI__touch
  LV2UI_Touch touch;           // copy of the touch feature's record
  bool resize_available;       // the host offered LV2_UI__resize (Linux only)
  LV2UI_Resize resize;         // copy of the resize feature's record, told the editor's size
  double scale;                // the host's ui:scaleFactor when valid (0.5..4), else 1
  bool scale_given;            // the host gave a valid ui:scaleFactor: the editor is told it
  float outputs_shown[5];      // what the editor was last shown of each output (port 35 on,
                               // the MIDI pedal's last); NaN: nothing yet
};

// The descriptor lv2ui_descriptor(0) returns: URI = the plug-in URI + "#ui".
extern const LV2UI_Descriptor lv2_ui_descriptor;

// The three editor callbacks (user data: the Lv2Ui), with an engine value for parameter
// index 0..31: converted to the port value (bypass inverted, toggles and the integer
// snapped, clamped) and written to port index + 3; begin touches the port first (grabbed),
// end releases it after the write. A value that is not finite or an index beyond 31 is
// dropped. [host UI thread]
void lv2_ui_param_begin(void* ui, uint32_t index, float value);
void lv2_ui_param_set(void* ui, uint32_t index, float value);
void lv2_ui_param_end(void* ui, uint32_t index, float value);

// The editor's log callback: the line goes to the host's log as an error, true; false when
// the host gave no log. [host UI thread]
bool lv2_ui_log_line(void* ui, const char* line);
