// The news panel. Its data lives in the plug-in's news store, shared by every instance in
// every host, and reaches the page through "m " messages (protocol.js) carrying the store's
// "kivoV1 ..." requests and replies.
//
// Records. Each is one line of text that begins with an 8-character tag, the record's
// revision as 8 lower-case hexadecimal digits ("00000001", "00000002", ...), then one space,
// then a JSON object (JSON text never holds a raw line feed, so a record stays one line):
//   news record    "kivo-news"         TAG {"items": [ITEM, ...]}
//                  ITEM = {"id": text, "date": "YYYY-MM-DD", "title": text, "text": text,
//                          "link": "https://..." (optional)}
//   latest record  folder "yawpa"      TAG {"seen": "ID"}  the newest item the user has read
// The page keeps no identity of the user: it never writes the store's sid and sends nothing
// anywhere but the store.
//
// Synchronisation. On load the page shows the news it ships with (so it works offline and
// with no store at all), sends "init" for its folder and, at "initDone", merges the stored
// items with its own. It writes only by compare-and-replace: "syncNews"/"syncLatest" with the
// tag of the record it read (or "-" when there was none). A conflict reply carries the record
// another editor stored meanwhile; the page merges again and retries with that record's tag,
// a few times at most. A stored news record the page cannot read may belong to another
// product: the page leaves it alone. Texts are shown as text only, never as HTML; links are
// shown only when they are http or https addresses, and following one is a navigation that
// the editor hands to the system's browser.
"use strict";

var YawpaNews = (function () {
  var FOLDER = "yawpa";
  var PREFIX = "kivoV1 ";
  var MAX_RETRIES = 4;
  var TAG = /^[0-9a-f]{8}$/;

  // The news this page ships with.
  var BUILT_IN = [{
    id: "yawpa-" + YAWPA_VERSION,
    date: "2026-12-01",
    title: "Yawpa " + YAWPA_VERSION,
    text: "A vocal wah: three formants move with the pedal, pushed by the LFO and the " +
          "envelope. Double-click a knob to reset it, or its value to type one; hold Shift for fine moves.",
    link: YAWPA_VENDOR_URL,
  }];

  var state = {
    items: BUILT_IN.slice(),
    news: null,        // the stored news record as last read: {tag, items}, or null
    newsRead: false,   // whether the store's news has been read (false: no store yet)
    newsForeign: false,
    latest: null,      // {tag, seen} or null
    seen: "",
    retries: {news: 0, latest: 0},
    index: 0,
    view: null,
  };

  function send(request) { YawpaProtocol.sendText(PREFIX + request); }

  function nextTag(tag) {
    var n = tag ? parseInt(tag, 16) + 1 : 1;
    return ("0000000" + (n >>> 0).toString(16)).slice(-8);
  }

  function text(v, limit) { return typeof v === "string" ? v.slice(0, limit) : ""; }

  function validItem(it) {
    return it && typeof it === "object" && typeof it.id === "string" && it.id.length > 0 &&
           typeof it.title === "string";
  }

  function cleanItem(it) {
    return {id: text(it.id, 200), date: text(it.date, 10), title: text(it.title, 200),
            text: text(it.text, 1000), link: text(it.link, 2000)};
  }

  // {tag, body} of a record, or null when it does not have the page's layout.
  function parseRecord(record) {
    if (typeof record !== "string" || record.charAt(8) !== " " || !TAG.test(record.slice(0, 8))) return null;
    try {
      var body = JSON.parse(record.slice(9));
      return body && typeof body === "object" ? {tag: record.slice(0, 8), body: body} : null;
    } catch (e) {
      return null;
    }
  }

  function parseNews(record) {
    var r = parseRecord(record);
    if (!r || !Array.isArray(r.body.items)) return null;
    return {tag: r.tag, items: r.body.items.filter(validItem).map(cleanItem)};
  }

  function parseLatest(record) {
    var r = parseRecord(record);
    return r && typeof r.body.seen === "string" ? {tag: r.tag, seen: r.body.seen} : null;
  }

  function newsRecord(tag, items) { return tag + " " + JSON.stringify({items: items}); }
  function latestRecord(tag, seen) { return tag + " " + JSON.stringify({seen: seen}); }

  // Newest first, by date then id.
  function order(a, b) {
    var ka = a.date + "\u0000" + a.id, kb = b.date + "\u0000" + b.id;
    return ka < kb ? 1 : ka > kb ? -1 : 0;
  }

  function merge(a, b) {
    var byId = Object.create(null);
    var out = [];
    a.concat(b).forEach(function (it) {
      if (!byId[it.id]) { byId[it.id] = true; out.push(it); }
    });
    return out.sort(order);
  }

  function newerThanSeen(it) {
    var seen = state.items.filter(function (s) { return s.id === state.seen; })[0];
    return !seen || order(it, seen) < 0;
  }

  // --- Requests --------------------------------------------------------------------------

  function syncNews() {
    var tag = state.news ? state.news.tag : "-";
    var record = newsRecord(nextTag(state.news && state.news.tag), state.items);
    send("syncNews " + tag + " " + record);
    // No reply means the store took it; a conflict reply corrects this.
    state.news = parseNews(record);
  }

  function syncLatest(seen) {
    var tag = state.latest ? state.latest.tag : "-";
    var record = latestRecord(nextTag(state.latest && state.latest.tag), seen);
    send("syncLatest " + FOLDER + " " + tag + " " + record);
    state.latest = parseLatest(record);
    state.seen = seen;
  }

  function sameItems(a, b) {
    return a.length === b.length && a.every(function (it, i) { return it.id === b[i].id; });
  }

  // The store's news arrived (at init or in a conflict): merge, and write back what it lacks.
  function adoptNews(record, isConflict) {
    var stored = record === null ? null : parseNews(record);
    if (record !== null && !stored) {
      state.newsForeign = true;  // not ours to rewrite
      render();
      return;
    }
    state.news = stored;
    var merged = merge(state.items, stored ? stored.items : []);
    state.items = merged;
    render();
    var lacking = !stored || !sameItems(merged, stored.items);
    if (lacking && (!isConflict || state.retries.news++ < MAX_RETRIES)) syncNews();
  }

  function adoptLatest(record, isConflict) {
    var stored = record === null ? null : parseLatest(record);
    if (record !== null && !stored) return;
    var mine = state.seen;
    state.latest = stored;
    if (stored) state.seen = stored.seen;
    // Our read mark is newer than the stored one: write it back over it.
    if (isConflict && mine && stored && mine !== stored.seen && state.retries.latest++ < MAX_RETRIES) {
      var a = state.items.filter(function (it) { return it.id === mine; })[0];
      var b = state.items.filter(function (it) { return it.id === stored.seen; })[0];
      if (a && (!b || order(a, b) < 0)) syncLatest(mine);
    }
    render();
  }

  var init = {news: null, latest: null};

  var replies = {
    initSid: function () {},  // the page keeps no identity
    initNews: function (arg) { init.news = arg; },
    initLatest: function (arg) { init.latest = arg; },
    initDone: function () {
      state.newsRead = true;
      adoptNews(init.news, false);
      adoptLatest(init.latest, false);
    },
    syncNewsConflict: function (arg) { adoptNews(arg, true); },
    syncLatestConflict: function (arg) { adoptLatest(arg, true); },
  };

  // A store reply ("kivoV1 WORD ARGUMENT"). [page message]
  function receive(message) {
    if (message.indexOf(PREFIX) !== 0) return;
    var rest = message.slice(PREFIX.length);
    var space = rest.indexOf(" ");
    var word = space < 0 ? rest : rest.slice(0, space);
    var handler = Object.prototype.hasOwnProperty.call(replies, word) ? replies[word] : null;
    if (handler) handler(space < 0 ? "" : rest.slice(space + 1));
  }

  // --- The panel -------------------------------------------------------------------------

  // Only web addresses become links; anything else (javascript:, data:, file:...) is dropped.
  function safeLink(link) {
    try {
      var url = new URL(link);
      return url.protocol === "https:" || url.protocol === "http:" ? url.href : "";
    } catch (e) {
      return "";
    }
  }

  function render() {
    var v = state.view;
    if (!v) return;
    var items = state.items;
    state.index = Math.min(state.index, Math.max(0, items.length - 1));
    var it = items[state.index];
    v.title.textContent = it ? it.title : "No news";
    v.text.textContent = it ? it.text : "";
    v.date.textContent = it ? it.date : "";
    var href = it ? safeLink(it.link) : "";
    v.link.hidden = !href;
    if (href) v.link.href = href;
    else v.link.removeAttribute("href");
    if (window.YAWPA_PREVIEW) v.link.target = "_blank";
    v.count.textContent = items.length ? state.index + 1 + " / " + items.length : "";
    v.prev.disabled = state.index <= 0;
    v.next.disabled = state.index >= items.length - 1;
    var unread = items.filter(newerThanSeen).length;
    v.badge.hidden = !unread;
    v.badge.textContent = unread ? "New" : "";
    v.read.disabled = !unread || !state.newsRead;
  }

  function markRead() {
    if (!state.items.length || !state.newsRead) return;
    syncLatest(state.items[0].id);
    render();
  }

  // The panel opens over the page from its header item and is a dialog that does not hold
  // the page: Escape, its close button, the item again or a press anywhere else close it.
  // Focus goes into it on opening and back to the item on closing, so a keyboard user is
  // never left on a control that vanished.
  function isOpen() { return !state.view.panel.hidden; }

  function open() {
    var v = state.view;
    v.panel.hidden = false;
    v.item.setAttribute("aria-expanded", "true");
    v.panel.focus();
  }

  function close(refocus) {
    var v = state.view;
    if (!isOpen()) return;
    v.panel.hidden = true;
    v.item.setAttribute("aria-expanded", "false");
    if (refocus) v.item.focus();
  }

  function onKeyDown(e) {
    if (e.key === "Escape" && isOpen()) {
      e.preventDefault();
      close(true);
    }
  }

  // A press outside the panel and its item closes it; focus stays where the press put it.
  function onPointerDown(e) {
    var v = state.view;
    if (isOpen() && !v.panel.contains(e.target) && !v.item.contains(e.target)) close(false);
  }

  // Builds the panel and asks the store for its records. [page load]
  function start(view) {
    state.view = view;
    view.prev.addEventListener("click", function () { state.index--; render(); });
    view.next.addEventListener("click", function () { state.index++; render(); });
    view.read.addEventListener("click", markRead);
    view.item.addEventListener("click", function () {
      if (isOpen()) close(true);
      else open();
    });
    view.close.addEventListener("click", function () { close(true); });
    document.addEventListener("keydown", onKeyDown);
    document.addEventListener("pointerdown", onPointerDown, true);
    render();
    send("init " + FOLDER);
  }

  return {start: start, receive: receive, FOLDER: FOLDER};
})();
