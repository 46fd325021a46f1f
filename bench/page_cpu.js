// What the editor page costs in Chromium (Debian's, headless, through Playwright from
// page/tests' node_modules), beside editor_cpu's figures for the Linux editor: the page as
// shipped at 700 by 677 with a stand-in for the editor's bridge, and the same three phases
// (nothing sent; the four outputs unchanged 30 times a second; moving 30 times a second).
// The messages are sent by a timer in the page itself, so that the driver's own traffic
// costs nothing while a phase is measured. CPU from /proc: the renderer and GPU processes,
// and every process of the browser.
// usage: node page_cpu.js SITE_FOLDER [SECONDS_PER_PHASE]
"use strict";
const fs = require("fs");
const path = require("path");
const {pathToFileURL} = require("url");

const root = path.join(__dirname, "..");
const {chromium} = require(path.join(root, "page/tests/node_modules/@playwright/test"));

const site = process.argv[2];
const seconds = Number(process.argv[3] || 20);
const TICK = 100;  // /proc counts in USER_HZ, 100 on Linux

function stat(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    const f = text.slice(text.lastIndexOf(")") + 2).split(" ");
    return {parent: Number(f[1]), ticks: Number(f[11]) + Number(f[12])};
  } catch (e) {
    return null;
  }
}

function commandLine(pid) {
  try { return fs.readFileSync(`/proc/${pid}/cmdline`, "utf8"); } catch (e) { return ""; }
}

// The browser's process and its descendants, each with its ticks and kind.
function tree(rootPid) {
  const all = new Map();
  for (const name of fs.readdirSync("/proc")) {
    const pid = Number(name);
    const s = pid > 0 ? stat(pid) : null;
    if (s) all.set(pid, s);
  }
  const out = new Map();
  if (all.has(rootPid)) out.set(rootPid, all.get(rootPid));
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, s] of all) {
      if (!out.has(pid) && out.has(s.parent)) { out.set(pid, s); grew = true; }
    }
  }
  for (const [pid, s] of out) {
    const m = /--type=([a-z-]+)/.exec(commandLine(pid));
    s.kind = m ? m[1] : "browser";
  }
  return out;
}

// The driver (this process) is not the browser's.
function ticks(t, kinds) {
  let sum = 0;
  for (const [pid, s] of t) if (pid !== process.pid && (!kinds || kinds.includes(s.kind))) sum += s.ticks;
  return sum;
}

// In the page: the bridge's stand-in, and the host's clock of outputs. mode: 0 nothing,
// 1 unchanged, 2 moving.
function standIn() {
  const listeners = [];
  window.chrome = window.chrome || {};
  window.chrome.webview = {
    postMessage() {},
    addEventListener(type, f) { if (type === "message") listeners.push(f); },
    removeEventListener() {},
  };
  const floats = new Float32Array(1), words = new Uint32Array(floats.buffer);
  function send(index, v) {
    floats[0] = v;
    const text = "s " + index.toString(16).padStart(8, "0") + " " + words[0].toString(16).padStart(8, "0");
    listeners.forEach((f) => f({data: text}));
  }
  window.__send = send;
  window.__mode = 0;
  const start = performance.now();
  setInterval(() => {
    if (!window.__mode) return;
    const t = window.__mode === 2 ? (performance.now() - start) / 1000 : 0;
    const phase = t - Math.floor(t), lfo = Math.sin(2 * Math.PI * phase);
    send(32, 50 + 40 * lfo);
    send(33, phase);
    send(34, lfo);
    send(35, Math.sin(2 * Math.PI * 0.3 * t));
  }, 1000 / 30);
}

async function measure(page, mode) {
  await page.evaluate((m) => { window.__mode = m; }, mode);
  const before = tree(process.pid);
  const t0 = Date.now();
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const after = tree(process.pid);
  const s = (Date.now() - t0) / 1000;
  const share = (kinds) => 100 * (ticks(after, kinds) - ticks(before, kinds)) / TICK / s;
  return {page: share(["renderer", "gpu-process"]), all: share(null)};
}

(async () => {
  const browser = await chromium.launch({executablePath: process.env.YAWPA_CHROMIUM || "/usr/bin/chromium",
                                         headless: true});
  const context = await browser.newContext({viewport: {width: 700, height: 677}});
  const page = await context.newPage();
  await page.addInitScript(standIn);
  await page.goto(pathToFileURL(path.join(site, "index.html")).href);
  await page.evaluate(() => window.__send(18, 1));  // the LFO on
  await page.waitForTimeout(3000);
  const rows = [];
  for (const [name, mode, note] of [["idle", 0, ""], ["still", 1, "  (four unchanged outputs, 30 Hz)"],
                                     ["busy", 2, "  (four moving outputs, 30 Hz)"]]) {
    const r = await measure(page, mode);
    rows.push(`  ${name.padEnd(6)} ${r.page.toFixed(1).padStart(6)} % of a core, renderer and GPU` +
              ` (${r.all.toFixed(1)} % all processes)${note}`);
  }
  console.log(`page in Chromium (headless, ${seconds} s a phase)`);
  rows.forEach((r) => console.log(r));
  await browser.close();
})().catch((e) => { console.error(e); process.exit(1); });
