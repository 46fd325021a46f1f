// The panel at the smallest, default and largest window sizes: everything inside the window,
// nothing overlapping or cut off, text readable; an automatic accessibility check; and the
// page shipped identically in both bundles.
"use strict";
const fs = require("fs");
const path = require("path");
const {test, expect, folders, message, bitsOf} = require("./fixture");

const artifacts = process.env.YAWPA_PAGE_ARTIFACTS || path.join(__dirname, "artifacts");

// Boxes of everything a user reads or works, for the checks in the page.
function measure() {
  const items = Array.from(document.querySelectorAll(
      ".control, .control .label, .control .value, .knob-face, .pedal-track, .switch-face, section, header, " +
      "h1, h2, h3, canvas, .readout, .env-meter, .news-body, .news-nav, .news-nav button, .formant-readout"))
      .filter((e) => e.getClientRects().length && !e.closest(".visually-hidden"));
  const box = (e) => e.getBoundingClientRect();
  const outside = items.filter((e) => {
    const b = box(e);
    return b.left < -0.5 || b.top < -0.5 || b.right > innerWidth + 0.5 || b.bottom > innerHeight + 0.5;
  }).map((e) => e.className || e.tagName);
  // Cut-off text: labels and values narrower than their text (news texts are clamped on purpose).
  const cut = Array.from(document.querySelectorAll(".control .label, .control .value, h1, h2, h3, .switch-label, .formant-readout"))
      .filter((e) => !e.closest(".visually-hidden") && getComputedStyle(e).display !== "none")
      .filter((e) => e.scrollWidth > e.clientWidth + 1)
      .map((e) => e.textContent);
  // Overlaps between controls: any two whose boxes intersect by more than half a pixel.
  const controls = Array.from(document.querySelectorAll(".control"));
  const overlaps = [];
  for (let i = 0; i < controls.length; ++i) {
    for (let j = i + 1; j < controls.length; ++j) {
      const a = box(controls[i]), b = box(controls[j]);
      const w = Math.min(a.right, b.right) - Math.max(a.left, b.left);
      const h = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
      if (w > 0.5 && h > 0.5) overlaps.push(controls[i].dataset.key + "/" + controls[j].dataset.key);
    }
  }
  const sections = Array.from(document.querySelectorAll("#panel > *"));
  for (let i = 0; i < sections.length; ++i) {
    for (let j = i + 1; j < sections.length; ++j) {
      const a = box(sections[i]), b = box(sections[j]);
      if (Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5 &&
          Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5) overlaps.push(sections[i].className + "/" + sections[j].className);
    }
  }
  // Every control inside its section.
  const escaped = Array.from(document.querySelectorAll(".control")).filter((e) => {
    const s = box(e.closest("section, header")), b = box(e);
    return b.left < s.left - 0.5 || b.right > s.right + 0.5 || b.top < s.top - 0.5 || b.bottom > s.bottom + 0.5;
  }).map((e) => e.dataset.key);
  const smallestFont = Math.min(...Array.from(document.querySelectorAll("body *"))
      .filter((e) => e.childNodes.length && Array.from(e.childNodes).some((n) => n.nodeType === 3 && n.textContent.trim()))
      .filter((e) => e.getClientRects().length && !e.closest(".visually-hidden"))
      .map((e) => parseFloat(getComputedStyle(e).fontSize)));
  const scrolls = document.documentElement.scrollWidth > innerWidth || document.documentElement.scrollHeight > innerHeight;
  return {count: items.length, outside, cut, overlaps, escaped, smallestFont, scrolls};
}

for (const [width, height] of [[500, 480], [700, 677], [1400, 1354]]) {
  test.describe(`at ${width} by ${height}`, () => {
    test.use({viewport: {width, height}});
    test("every control is visible, nothing overlaps or is cut off", async ({editor}) => {
      // A panel in use: the LFO, the mid setting and the envelope on, the outputs moving.
      for (const index of [7, 18, 27]) await editor.deliver(message("s", index, bitsOf(1)));
      const lfo = await editor.page.evaluate(() => YawpaTuning.lfoCycle(100)[30]);
      await editor.deliver(message("s", 33, bitsOf(0.3)));
      await editor.deliver(message("s", 34, bitsOf(lfo)));
      await editor.deliver(message("s", 35, bitsOf(0.2)));
      await editor.deliver(message("s", 32, bitsOf(50 + lfo * 100 + 20)));
      await editor.page.waitForTimeout(150);
      const m = await editor.page.evaluate(measure);
      expect(m.count).toBeGreaterThan(100);
      expect(m.outside).toEqual([]);
      expect(m.cut).toEqual([]);
      expect(m.overlaps).toEqual([]);
      expect(m.escaped).toEqual([]);
      expect(m.scrolls).toBe(false);
      expect(m.smallestFont).toBeGreaterThanOrEqual(9);
      fs.mkdirSync(artifacts, {recursive: true});
      await editor.page.screenshot({path: path.join(artifacts, `editor-${width}x${height}.png`)});
    });
  });
}

test.describe("axe-core", () => {
  // The page's own policy allows only its own scripts; the checker is let in from outside.
  test.use({bypassCSP: true});
  test("the accessibility check finds nothing serious", async ({editor}) => {
    await editor.page.addScriptTag({path: require.resolve("axe-core/axe.min.js")});
    const result = await editor.page.evaluate(() => axe.run(document, {resultTypes: ["violations"], preload: false}));
    const serious = result.violations.filter((v) => v.impact === "serious" || v.impact === "critical")
        .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
    expect(serious).toEqual([]);
  });
});

test("both bundles ship the same page files", () => {
  expect(folders.length).toBe(2);
  const site = process.env.YAWPA_PAGE_SITE;
  const names = fs.readdirSync(site).sort();
  expect(names).toEqual(expect.arrayContaining(["index.html", "params.js", "tuning_module.js", "app.js", "page.css"]));
  for (const folder of folders) {
    for (const name of names) {
      expect(fs.readFileSync(path.join(folder, name)).equals(fs.readFileSync(path.join(site, name))), `${folder}/${name}`).toBe(true);
    }
  }
});
