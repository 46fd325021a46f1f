// The editor's side of the plug-in, built only when the editor is (YAWPA_CLAP_GUI defined):
// the extension records the plug-in hands to hosts for its editor, and the hook that closes an
// open editor before its plug-in goes. Each record is owned by the editor code and valid for
// the library's lifetime; a function may return null where its platform needs no such record
// (file descriptors on Windows), and get_extension then answers null.
#pragma once

struct ClapPlugin;

// The clap_plugin_gui record. [any thread]
const void* clap_gui_extension(void);
// The clap_plugin_timer_support record, for the editor's periodic work. [any thread]
const void* clap_gui_timer_support_extension(void);
// The clap_plugin_posix_fd_support record, for the editor process's pipes. [any thread]
const void* clap_gui_posix_fd_support_extension(void);

// Closes and frees the plug-in's editor, if one is open; does nothing otherwise. Called by
// destroy before anything else is freed. [main thread]
void clap_gui_destroy_for(ClapPlugin* plugin);
