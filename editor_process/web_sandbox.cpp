// Asking bubblewrap whether it works here (see web_sandbox.h).
#include "editor_process/web_sandbox.h"

#include <glib.h>

bool web_sandbox_usable() {
  const char* argv[] = {"bwrap", "--ro-bind", "/", "/", "--proc", "/proc", "--dev", "/dev",
                        "--unshare-pid", "--unshare-ipc", "--unshare-uts", "--unshare-user-try",
                        "--die-with-parent", "--", "/bin/true", nullptr};
  int status = -1;
  const GSpawnFlags flags = GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
  if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, flags, nullptr, nullptr, nullptr, nullptr, &status,
                    nullptr))
    return false;
  return g_spawn_check_wait_status(status, nullptr);
}
