// What every browser test stands on: the page as shipped, loaded from a file: address as
// the editor loads it, with a stand-in for the editor's WebView2 bridge
// (window.chrome.webview) that records what the page sends and plays the editor's side,
// including a news store with the store's compare-and-replace rules. Every test also fails
// on any console error or uncaught exception of the page.
"use strict";
const fs = require("fs");
const path = require("path");
const {pathToFileURL} = require("url");
const base = require("@playwright/test");

const folders = (process.env.YAWPA_PAGE_FOLDERS || "").split("|").filter(Boolean);
if (!folders.length) throw new Error("YAWPA_PAGE_FOLDERS is not set: run the tests through CTest");
const pageUrl = pathToFileURL(path.join(folders[0], "index.html")).href;

// Runs in the page before its scripts. store: null for a host that never answers news
// requests (no store), else {news, latest} records (null: no file) and an optional
// "meanwhile" record another editor writes just before the page's first news sync.
function standIn(store) {
  const listeners = [];
  const sent = [];
  window.__sent = sent;
  window.__store = store;
  function deliver(text) { listeners.forEach((f) => f({data: text})); }
  window.__deliver = deliver;
  function reply(text) { setTimeout(() => deliver("m kivoV1 " + text), 0); }
  function sync(current, payload) {
    const tag = payload.charAt(0) === "-" ? "-" : payload.slice(0, 8);
    const record = payload.slice(tag.length + 1);
    const ok = tag === "-" ? current === null : current !== null && current.length >= 8 && current.slice(0, 8) === tag;
    return ok ? {record} : {conflict: current};
  }
  function news(request) {
    const s = window.__store;
    if (!s) return;
    const space = request.indexOf(" ");
    const word = request.slice(0, space), arg = request.slice(space + 1);
    if (word === "init") {
      if (s.news !== null) reply("initNews " + s.news);
      if (s.latest !== null) reply("initLatest " + s.latest);
      reply("initDone ");
    } else if (word === "syncNews") {
      if (s.meanwhile) { s.news = s.meanwhile; s.meanwhile = null; }
      const r = sync(s.news, arg);
      if (r.conflict !== undefined) reply("syncNewsConflict " + r.conflict);
      else s.news = r.record;
    } else if (word === "syncLatest") {
      const folder = arg.slice(0, arg.indexOf(" "));
      if (s.latestMeanwhile) { s.latest = s.latestMeanwhile; s.latestMeanwhile = null; }
      const r = sync(s.latest, arg.slice(folder.length + 1));
      if (r.conflict !== undefined) reply("syncLatestConflict " + r.conflict);
      else { s.latest = r.record; s.latestFolder = folder; }
    }
  }
  window.chrome = window.chrome || {};
  window.chrome.webview = {
    postMessage(text) {
      sent.push(text);
      if (typeof text === "string" && text.startsWith("m kivoV1 ")) news(text.slice(9));
    },
    addEventListener(type, f) { if (type === "message") listeners.push(f); },
    removeEventListener() {},
  };
}

const test = base.test.extend({
  store: [{news: null, latest: null}, {option: true}],
  editor: async ({page, store}, use) => {
    const errors = [];
    page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
    page.on("pageerror", (e) => errors.push(String(e)));
    await page.addInitScript(standIn, store);
    await page.goto(pageUrl);
    await page.waitForFunction(() => window.__sent.length > 0);
    const editor = {
      page,
      sent: () => page.evaluate(() => window.__sent.slice()),
      gestures: async () => (await editor.sent()).filter((t) => /^[bse] /.test(t)),
      clear: () => page.evaluate(() => { window.__sent.length = 0; }),
      deliver: (text) => page.evaluate((t) => window.__deliver(t), text),
      stored: () => page.evaluate(() => window.__store),
      control: (key) => page.locator(`.control[data-key="${key}"]`),
      input: (key) => page.locator(`.control[data-key="${key}"] [role=slider], .control[data-key="${key}"] [role=switch]`),
    };
    await use(editor);
    base.expect(errors, "console errors and uncaught exceptions").toEqual([]);
  },
});

// "s IIIIIIII VVVVVVVV" and its kin, from an index and a float's bits.
function message(letter, index, bits) {
  return `${letter} ${index.toString(16).padStart(8, "0")} ${bits.toString(16).padStart(8, "0")}`;
}

function bitsOf(v) { return new Uint32Array(new Float32Array([v]).buffer)[0]; }

module.exports = {test, expect: base.expect, folders, pageUrl, message, bitsOf,
                  cases: () => JSON.parse(fs.readFileSync(process.env.YAWPA_PAGE_CASES, "utf8"))};
