// The news store: the page's news panel keeps a sid text, a news record and a latest record
// per folder in small files shared by every editor of every instance, in every host and both
// formats (store_files.h). The page asks with "kivoV1 " requests, which reach this handler as
// the text of its "m " messages, and the store answers through editor_send_text:
//
//   "kivoV1 init " folder           -> "kivoV1 initSid " sid, "kivoV1 initNews " news,
//                                      "kivoV1 initLatest " latest (each only when its file
//                                      exists), then "kivoV1 initDone "
//   "kivoV1 getNews " (ignored)     -> "kivoV1 getNews " news (the prefix alone when none)
//   "kivoV1 newSid " sid            -> overwrites the sid
//   "kivoV1 syncNews " payload      -> compare-and-replace of the news record; on conflict
//                                      "kivoV1 syncNewsConflict " stored news
//   "kivoV1 syncLatest " folder " " payload
//                                   -> the same for the folder's latest record, conflict
//                                      word "syncLatestConflict"
//   "kivoV1 syncNewsForce " record  -> overwrites the news record
//   "kivoV1 syncLatestForce " folder " " record
//                                   -> overwrites the folder's latest record
//
// A folder name is one non-empty path component: one that contains "\", "/" or ":", or is
// "." or "..", makes its request be ignored, as is any other text. Failures are silent; init
// answers all or nothing, so the page never gets a partial initialisation.
#pragma once

struct Editor;

// The EditorMessageHandler function; user_data is not used. [editor thread]
void news_store_handle_message(Editor* editor, void* user_data, const char* text);
