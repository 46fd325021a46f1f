// The editor's navigation policy (see navigation_policy.h), with GLib's file address rules.
#include "editor_process/navigation_policy.h"

#include <cstring>

#include <glib.h>

namespace {

// The file an address names, or null: GLib decodes the escapes and refuses an escaped '/'
// or NUL, and anything that is not a local "file:" address.
char* file_of(const char* uri) {
  char* address = g_strndup(uri, strcspn(uri, "?#"));
  char* host = nullptr;
  char* path = g_filename_from_uri(address, &host, nullptr);
  g_free(address);
  const bool local = host == nullptr || strcmp(host, "localhost") == 0;
  g_free(host);
  if (!local) {
    g_free(path);
    return nullptr;
  }
  return path;
}

// Whether path, once "." and ".." are resolved, lies strictly inside folder.
bool inside(const char* path, const char* folder) {
  char* resolved = g_canonicalize_filename(path, "/");
  const size_t n = strlen(folder);
  const bool root = n == 1 && folder[0] == '/';
  const bool result = strncmp(resolved, folder, n) == 0 && (root || resolved[n] == '/') &&
                      resolved[root ? 1 : n + 1] != '\0';
  g_free(resolved);
  return result;
}

bool web_address(const char* uri) {
  char* scheme = g_uri_parse_scheme(uri);
  const bool web = scheme != nullptr && (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0);
  g_free(scheme);
  return web;
}

}  // namespace

NavigationVerdict navigation_verdict(const char* uri, const char* page_folder, bool user_opened) {
  if (uri == nullptr || !g_utf8_validate(uri, -1, nullptr)) return NAVIGATION_REFUSE;
  if (web_address(uri)) return user_opened ? NAVIGATION_OPEN_EXTERNALLY : NAVIGATION_REFUSE;
  char* path = file_of(uri);
  if (path == nullptr) return NAVIGATION_REFUSE;
  const bool load = inside(path, page_folder);
  g_free(path);
  return load ? NAVIGATION_LOAD : NAVIGATION_REFUSE;
}
