// Our declarations of the plug-in view side of the format: IPlugView (the object createView
// hands out) with its content-scale face, the rectangle it sizes with, the host's IPlugFrame,
// and on Linux the host's run loop with the two handlers a view registers in it (the X11 view
// has no event loop of its own: the host's UI thread watches our descriptor and runs our
// timer).
#pragma once

#include "vst3/vst3_base.h"

// ViewRect: 16 bytes, pixels for HWND and X11 parents.
struct Vst3ViewRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

struct Vst3PlugView;

// IPlugFrame: slot 3 after FUnknown. The view only asks it for the run loop.
struct Vst3PlugFrameTable {
  VST3_UNKNOWN_SLOTS
  vst3_result(VST3_API* resize_view)(void* self, Vst3PlugView* view, Vst3ViewRect* new_size);
};

struct Vst3PlugFrame {
  const Vst3PlugFrameTable* table;
};
inline constexpr Vst3Uid VST3_IPLUGFRAME_IID = vst3_uid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);

// IPlugView: slots 3 to 14 after FUnknown.
struct Vst3PlugViewTable {
  VST3_UNKNOWN_SLOTS
  vst3_result(VST3_API* is_platform_type_supported)(void* self, const char* type);
  vst3_result(VST3_API* attached)(void* self, void* parent, const char* type);
  vst3_result(VST3_API* removed)(void* self);
  vst3_result(VST3_API* on_wheel)(void* self, float distance);
  vst3_result(VST3_API* on_key_down)(void* self, vst3_char16 key, int16_t key_code, int16_t modifiers);
  vst3_result(VST3_API* on_key_up)(void* self, vst3_char16 key, int16_t key_code, int16_t modifiers);
  vst3_result(VST3_API* get_size)(void* self, Vst3ViewRect* size);
  vst3_result(VST3_API* on_size)(void* self, Vst3ViewRect* new_size);
  vst3_result(VST3_API* on_focus)(void* self, vst3_bool state);
  vst3_result(VST3_API* set_frame)(void* self, Vst3PlugFrame* frame);
  vst3_result(VST3_API* can_resize)(void* self);
  vst3_result(VST3_API* check_size_constraint)(void* self, Vst3ViewRect* rect);
};

struct Vst3PlugView {
  const Vst3PlugViewTable* table;
};

// IPlugViewContentScaleSupport: slot 3 after FUnknown, asked of the view by hosts that know
// the screen's scale (1.5 at 150 %). Its own face of the view object, answered by the view's
// queryInterface; the factor scales the sizes the view reports and accepts.
struct Vst3PlugViewContentScaleSupportTable {
  VST3_UNKNOWN_SLOTS
  vst3_result(VST3_API* set_content_scale_factor)(void* self, float factor);
};
struct Vst3PlugViewContentScaleSupport {
  const Vst3PlugViewContentScaleSupportTable* table;
};
inline constexpr Vst3Uid VST3_IPLUGVIEWCONTENTSCALESUPPORT_IID =
    vst3_uid(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);

// The platform types of a Windows parent window and of an X11 parent window's id.
inline constexpr char VST3_PLATFORM_TYPE_HWND[] = "HWND";
inline constexpr char VST3_PLATFORM_TYPE_X11[] = "X11EmbedWindowID";

// Linux::IEventHandler (plug-in side): slot 3 after FUnknown, called on the host's UI thread
// when the registered descriptor is readable.
struct Vst3EventHandlerTable {
  VST3_UNKNOWN_SLOTS
  void(VST3_API* on_fd_is_set)(void* self, int fd);
};
struct Vst3EventHandler {
  const Vst3EventHandlerTable* table;
};
inline constexpr Vst3Uid VST3_IEVENTHANDLER_IID = vst3_uid(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);

// Linux::ITimerHandler (plug-in side): slot 3 after FUnknown, called on the host's UI thread.
struct Vst3TimerHandlerTable {
  VST3_UNKNOWN_SLOTS
  void(VST3_API* on_timer)(void* self);
};
struct Vst3TimerHandler {
  const Vst3TimerHandlerTable* table;
};
inline constexpr Vst3Uid VST3_ITIMERHANDLER_IID = vst3_uid(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);

// Linux::IRunLoop (host side): slots 3 to 6 after FUnknown, found on the IPlugFrame or the
// host context.
struct Vst3RunLoopTable {
  VST3_UNKNOWN_SLOTS
  vst3_result(VST3_API* register_event_handler)(void* self, Vst3EventHandler* handler, int fd);
  vst3_result(VST3_API* unregister_event_handler)(void* self, Vst3EventHandler* handler);
  vst3_result(VST3_API* register_timer)(void* self, Vst3TimerHandler* handler, uint64_t milliseconds);
  vst3_result(VST3_API* unregister_timer)(void* self, Vst3TimerHandler* handler);
};
struct Vst3RunLoop {
  const Vst3RunLoopTable* table;
};
inline constexpr Vst3Uid VST3_IRUNLOOP_IID = vst3_uid(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
