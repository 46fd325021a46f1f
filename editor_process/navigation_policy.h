// What the editor's web view may show: the page and files in the page's own folder (its
// scripts, style sheet and pictures). Web addresses that the user opens go to the system's
// browser; everything else is refused, so that neither a link nor a script can turn the
// editor into a browser for other files or the web.
#pragma once

enum NavigationVerdict {
  NAVIGATION_LOAD,              // a file inside the page's folder: the view may load it
  NAVIGATION_OPEN_EXTERNALLY,   // an "http:" or "https:" address the user opened: not in the view
  NAVIGATION_REFUSE,            // anything else
};

// The verdict on uri for a page in page_folder (absolute, no trailing '/' except for "/").
// user_opened: the navigation comes from the user's click (not from a script on its own).
// A "file:" address counts with its query and fragment dropped, percent escapes decoded,
// no host (or "localhost"), and "." and ".." resolved; an escaped '/' or NUL refuses it.
// [main thread]
NavigationVerdict navigation_verdict(const char* uri, const char* page_folder, bool user_opened);
