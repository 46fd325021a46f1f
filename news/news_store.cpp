// The page's requests: matched by prefix in table order, split into folder and payload, and
// carried out by the store's file accesses.
#include "news/news_store.h"

#include <cstring>

#include "editor/editor.h"
#include "news/news_alloc.h"
#include "news/store_files.h"
#include "news/store_text.h"

namespace {

// Turns one text message from the page into store file operations and, for some requests, replies.
// The message handler finds the request's row and hands the rest of the text to that row's
// function, which names the target file by its components. Reads and forced writes use store_read
// and store_write, while the compare-and-replace requests go through store_sync, which sends any
// conflict reply itself. Folder names and payloads point into the message text and are not copied,
// so they last only as long as that text.
constexpr StoreName SID_FILE = {"kivo-system", 11};
constexpr StoreName NEWS_FILE = {"kivo-news", 9};
constexpr StoreName LATEST_FILE = {"latest", 6};

// Whether name is one usable path component.
bool is_folder_name(const StoreName& name) {
  // Dots are refused only as the whole name: ".." fails, "..a" passes.
  const bool dots = (name.length == 1 && name.bytes[0] == '.') ||
                    (name.length == 2 && name.bytes[0] == '.' && name.bytes[1] == '.');
  if (name.length == 0 || dots) return false;
  for (size_t i = 0; i < name.length; ++i) {
    if (std::strchr("\\/:", name.bytes[i])) return false;
  }
  return true;
}

// Splits "folder rest" at its first space; false when there is none or the folder is not a
// usable name.
bool split_folder(const char* argument, StoreName* folder, const char** rest) {
  // For "proj abcdefgh text" the folder is "proj" and rest is "abcdefgh text"; later spaces stay
  // in rest.
  const char* space = std::strchr(argument, ' ');
  if (!space) return false;
  *folder = {argument, static_cast<size_t>(space - argument)};
  *rest = space + 1;
  return is_folder_name(*folder);
}

// Up to four replies of init, built before any is sent.
struct InitReplies {
  // add_reply does not check the bound, so the size must cover each add_reply call in handle_init.
  char* texts[4];
  int count;
};

// Adds prefix + record when the record exists; false when memory ran out.
bool add_reply(InitReplies* r, const char* prefix, const char* record) {
  // A missing file is no failure: its reply is left out and the others still go.
  if (!record) return true;
  char* text = concat_strings(prefix, record, nullptr);
  if (!text) return false;
  r->texts[r->count++] = text;
  return true;
}

void handle_init(Editor* editor, const char* argument) {
  const StoreName folder = {argument, std::strlen(argument)};
  if (!is_folder_name(folder)) return;
  const StoreName latest[2] = {folder, LATEST_FILE};
  char* sid = nullptr;
  char* news = nullptr;
  char* last = nullptr;
  // store_read returns 0 with a null result for a missing file, so only real failures clear ok.
  bool ok = store_read(&sid, &SID_FILE, 1) == 0 && store_read(&news, &NEWS_FILE, 1) == 0 &&
            store_read(&last, latest, 2) == 0;
  InitReplies replies = {{}, 0};
  ok = ok && add_reply(&replies, "kivoV1 initSid ", sid) &&
       add_reply(&replies, "kivoV1 initNews ", news) &&
       add_reply(&replies, "kivoV1 initLatest ", last) &&
       add_reply(&replies, "kivoV1 initDone ", "");
  news_free(sid);
  news_free(news);
  news_free(last);
  for (int i = 0; i < replies.count; ++i) {
    // Sending waits until ok is final; the texts are freed either way.
    if (ok) editor_send_text(editor, replies.texts[i]);
    news_free(replies.texts[i]);
  }
}

void handle_get_news(Editor* editor, const char*) {
  char* news = nullptr;
  if (store_read(&news, &NEWS_FILE, 1) != 0) return;
  char* reply = concat_strings("kivoV1 getNews ", news ? news : "", nullptr);
  news_free(news);
  if (reply) editor_send_text(editor, reply);
  news_free(reply);
}

void handle_new_sid(Editor*, const char* argument) { store_write(argument, &SID_FILE, 1); }

void handle_sync_news(Editor* editor, const char* argument) {
  // The payload is an 8-byte tag, one separator byte and the record, or "-", one byte and the
  // record.
  store_sync(editor, nullptr, NEWS_FILE.bytes, argument, "syncNewsConflict");
}

void handle_sync_latest(Editor* editor, const char* argument) {
  StoreName folder;
  const char* payload = nullptr;
  if (!split_folder(argument, &folder, &payload)) return;
  store_sync(editor, &folder, LATEST_FILE.bytes, payload, "syncLatestConflict");
}

void handle_sync_news_force(Editor*, const char* argument) {
  store_write(argument, &NEWS_FILE, 1);
}

void handle_sync_latest_force(Editor*, const char* argument) {
  StoreName names[2];
  const char* record = nullptr;
  if (!split_folder(argument, &names[0], &record)) return;
  // The file comes last because store_write creates folders for every component but the last.
  names[1] = LATEST_FILE;
  store_write(record, names, 2);
}

struct NewsRequest {
  const char* prefix;  // compared with its trailing space
  void (*handle)(Editor* editor, const char* argument);
};

// The trailing space keeps "syncNews " from matching "syncNewsForce ".
const NewsRequest NEWS_REQUESTS[] = {
    {"kivoV1 init ", handle_init},
    {"kivoV1 getNews ", handle_get_news},
    {"kivoV1 newSid ", handle_new_sid},
    {"kivoV1 syncNews ", handle_sync_news},
    {"kivoV1 syncLatest ", handle_sync_latest},
    {"kivoV1 syncNewsForce ", handle_sync_news_force},
    {"kivoV1 syncLatestForce ", handle_sync_latest_force},
};

}  // namespace

void news_store_handle_message(Editor* editor, void*, const char* text) {
  if (!text) return;
  for (const NewsRequest& r : NEWS_REQUESTS) {
    size_t n = std::strlen(r.prefix);
    if (std::strncmp(text, r.prefix, n) == 0) {
      r.handle(editor, text + n);
      return;
    }
  }
}
