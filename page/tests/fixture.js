// What every browser test stands on: the page as shipped, loaded from a file: address as
// the editor loads it, with a stand-in for the editor's WebView2 bridge
// (window.chrome.webview) that records what the page sends and plays the editor's side,
// including a news store with the store's compare-and-replace rules and a preset store. Every test also fails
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
// presets: null for an editor without a preset store, else {presets: [ENTRY, ...]} as the
// store lists them (or listText, a raw list reply), and fail: {request word: reason} for
// changes it refuses.
function standIn([store, presets]) {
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
  window.__presets = presets;
  function presetReply(word, body) {
    setTimeout(() => deliver("p " + word + " " + (typeof body === "string" ? body : JSON.stringify(body))), 0);
  }
  function preset(text) {
    const s = window.__presets;
    if (!s) return;
    const space = text.indexOf(" ");
    const word = space < 0 ? text : text.slice(0, space);
    const body = space < 0 ? null : JSON.parse(text.slice(space + 1));
    const file = (name) => name + ".vstpreset";
    if (word === "list") return presetReply("list", s.listText || {presets: s.presets});
    if (s.fail && s.fail[word]) return presetReply("error", {request: word, reason: s.fail[word]});
    if (word === "save") {
      const at = s.presets.findIndex((e) => e.name === body.name);
      if (at >= 0 && !body.overwrite) return presetReply("error", {request: "save", reason: "exists"});
      const entry = {id: file(body.name), name: body.name, values: body.values};
      if (at >= 0) s.presets[at] = entry;
      else s.presets.push(entry);
      return presetReply("saved", {id: entry.id, name: entry.name});
    }
    const at = s.presets.findIndex((e) => e.id === body.id);
    if (word === "rename") {
      s.presets[at] = {...s.presets[at], id: file(body.name), name: body.name};
      return presetReply("renamed", {id: file(body.name), name: body.name});
    }
    if (word === "delete") {
      s.presets.splice(at, 1);
      return presetReply("deleted", {id: body.id});
    }
  }
  window.chrome = window.chrome || {};
  window.chrome.webview = {
    postMessage(text) {
      sent.push(text);
      if (typeof text === "string" && text.startsWith("m kivoV1 ")) news(text.slice(9));
      if (typeof text === "string" && text.startsWith("p ")) preset(text.slice(2));
    },
    addEventListener(type, f) { if (type === "message") listeners.push(f); },
    removeEventListener() {},
  };
}

const test = base.test.extend({
  store: [{news: null, latest: null}, {option: true}],
  presetStore: [null, {option: true}],
  editor: async ({page, store, presetStore}, use) => {
    const errors = [];
    page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
    page.on("pageerror", (e) => errors.push(String(e)));
    await page.addInitScript(standIn, [store, presetStore]);
    await page.goto(pageUrl);
    await page.waitForFunction(() => window.__sent.length > 0);
    const editor = {
      page,
      sent: () => page.evaluate(() => window.__sent.slice()),
      gestures: async () => (await editor.sent()).filter((t) => /^[bse] /.test(t)),
      clear: () => page.evaluate(() => { window.__sent.length = 0; }),
      deliver: (text) => page.evaluate((t) => window.__deliver(t), text),
      stored: () => page.evaluate(() => window.__store),
      presets: () => page.evaluate(() => window.__presets),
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
