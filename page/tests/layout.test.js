// The panel at the smallest, default and largest window sizes and at shapes far from its own:
// everything inside the window, nothing overlapping or cut off, text and pointer targets of a
// usable size, little of the window left empty; below the smallest size the page stops
// shrinking; the pictures' lines scale with the panel; an automatic accessibility check; and
// the page shipped identically in both bundles.
"use strict";
const fs = require("fs");
const path = require("path");
const {test, expect, folders, message, bitsOf} = require("./fixture");

const artifacts = process.env.YAWPA_PAGE_ARTIFACTS || path.join(__dirname, "artifacts");

// Boxes of everything a user reads or works, for the checks in the page.
function measure() {
  const items = Array.from(document.querySelectorAll(
      ".control, .control .label, .control .value, .knob-face, .pedal-track, .switch-face, section, header, " +
      "h1, h2, h3, canvas, .readout, .env-meter, .news-open, .formant-readout"))
      .filter((e) => e.getClientRects().length && !e.closest(".visually-hidden"));
  const box = (e) => e.getBoundingClientRect();
  const outside = items.filter((e) => {
    const b = box(e);
    return b.left < -0.5 || b.top < -0.5 || b.right > innerWidth + 0.5 || b.bottom > innerHeight + 0.5;
  }).map((e) => e.className || e.tagName);
  // Cut-off text: labels and values narrower than their text.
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
  const scrolls = document.documentElement.scrollWidth > innerWidth || document.documentElement.scrollHeight > innerHeight;
  // The window's area outside the sections (the header counts as one), as a fraction.
  const covered = Array.from(document.querySelectorAll("#panel > section, #panel > header")).reduce((sum, e) => {
    const b = box(e);
    return sum + Math.max(0, Math.min(b.right, innerWidth) - Math.max(b.left, 0)) *
                 Math.max(0, Math.min(b.bottom, innerHeight) - Math.max(b.top, 0));
  }, 0);
  return {count: items.length, outside, cut, overlaps, escaped, scrolls, empty: 1 - covered / (innerWidth * innerHeight)};
}

// What a user reads and what a pointer works, wherever they are shown: the smallest text
// (canvas labels are checked in their own test) and the targets smaller than 24 by 24 CSS
// pixels (the pedal's track by its width: it is a tall target).
function usability() {
  const shown = (e) => e.getClientRects().length && !e.closest(".visually-hidden") &&
                       getComputedStyle(e).visibility !== "hidden";
  const smallestFont = Math.min(...Array.from(document.querySelectorAll("body *"))
      .filter((e) => e.childNodes.length && Array.from(e.childNodes).some((n) => n.nodeType === 3 && n.textContent.trim()))
      .filter(shown)
      .map((e) => parseFloat(getComputedStyle(e).fontSize)));
  const targets = Array.from(document.querySelectorAll(".knob-face, .switch-face, .pedal-track, button, a[href]")).filter(shown);
  const small = targets.filter((e) => {
    const b = e.getBoundingClientRect();
    return b.width < 24 - 0.01 || b.height < 24 - 0.01;
  }).map((e) => `${e.id || e.className || e.tagName} ${e.getBoundingClientRect().width.toFixed(1)}x${e.getBoundingClientRect().height.toFixed(1)}`);
  return {smallestFont, targets: targets.length, small};
}

// The padding around the panel and the gaps between its sections (0.6rem and 0.5rem) leave
// about a tenth of the window outside the sections at every layout's own shape. 15 % leaves
// the stretching between layouts some room while failing on any band a shape mismatch would
// leave empty (the centred panel of old left 42 % of a 1000 by 560 window so).
const EMPTY_AT_MOST = 0.15;

async function openNews(editor) {
  await editor.page.locator("#news-open").click();
  await expect(editor.page.locator("#news")).toBeVisible();
}

for (const [width, height] of [[500, 480], [700, 677], [1400, 1354], [1000, 560], [560, 1000]]) {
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
      expect(m.empty).toBeLessThan(EMPTY_AT_MOST);
      const u = await editor.page.evaluate(usability);
      expect(u.smallestFont).toBeGreaterThanOrEqual(10);
      expect(u.targets).toBeGreaterThan(30);
      expect(u.small).toEqual([]);
      fs.mkdirSync(artifacts, {recursive: true});
      await editor.page.screenshot({path: path.join(artifacts, `editor-${width}x${height}.png`)});
    });

    test("the news panel opens inside the window, readable and workable", async ({editor}) => {
      await openNews(editor);
      const m = await editor.page.evaluate(measure);
      expect(m.outside).toEqual([]);
      const panel = await editor.page.locator("#news").boundingBox();
      expect(panel.x).toBeGreaterThanOrEqual(0);
      expect(panel.y + panel.height).toBeLessThanOrEqual(height);
      const u = await editor.page.evaluate(usability);
      expect(u.smallestFont).toBeGreaterThanOrEqual(10);
      expect(u.small).toEqual([]);
      await editor.page.screenshot({path: path.join(artifacts, `editor-${width}x${height}-news.png`)});
    });
  });
}

test.describe("below the smallest size, at 400 by 300", () => {
  test.use({viewport: {width: 400, height: 300}});
  test("the page keeps its smallest layout, clipped, and never smaller text or targets", async ({editor}) => {
    const root = await editor.page.evaluate(() => parseFloat(getComputedStyle(document.documentElement).fontSize));
    expect(root).toBeCloseTo(Math.min(500 / 46.667, 480 / 45.133), 2);
    expect(await editor.page.locator("#panel").boundingBox()).toEqual({x: 0, y: 0, width: 500, height: 480});
    const u = await editor.page.evaluate(usability);
    expect(u.smallestFont).toBeGreaterThanOrEqual(10);
    expect(u.small).toEqual([]);
    await expect(editor.page.locator("h1")).toBeInViewport();
    fs.mkdirSync(artifacts, {recursive: true});
    await editor.page.screenshot({path: path.join(artifacts, "editor-400x300.png")});
  });
});

// The pictures' strokes and labels, read as they are drawn: the widest stroke in each canvas
// is its curve; the smallest label's size in CSS pixels.
function watchStrokes() {
  window.__widest = {};
  window.__smallestLabel = Infinity;
  const proto = CanvasRenderingContext2D.prototype;
  const stroke = proto.stroke, fillText = proto.fillText;
  proto.stroke = function (...args) {
    const id = this.canvas.id;
    window.__widest[id] = Math.max(window.__widest[id] || 0, this.lineWidth);
    return stroke.apply(this, args);
  };
  proto.fillText = function (...args) {
    window.__smallestLabel = Math.min(window.__smallestLabel, parseFloat(/([\d.]+)px/.exec(this.font)[1]));
    return fillText.apply(this, args);
  };
}

test.describe("the pictures' lines", () => {
  // The curves are 2 px wide at the default 15 px root font size; the smallest label is 0.7rem.
  for (const [width, height, root] of [[500, 480, 10.64], [700, 677, 15], [1400, 1354, 30]]) {
    const curve = 2 * root / 15;
    test.describe(`at ${width} by ${height}`, () => {
      test.use({viewport: {width, height}});
      test(`are drawn ${curve.toFixed(2)} px wide, in step with the panel, labelled at 10 px or more`, async ({editor}) => {
        await editor.page.evaluate(watchStrokes);
        await editor.deliver(message("s", 18, bitsOf(1)));  // the LFO on: its picture redraws
        await editor.deliver(message("s", 32, bitsOf(70)));  // the formants move: the response redraws
        await expect.poll(() => editor.page.evaluate(() => Object.keys(window.__widest).sort())).toEqual(["lfo-shape", "response"]);
        const widest = await editor.page.evaluate(() => window.__widest);
        expect(widest.response).toBeCloseTo(curve, 1);
        expect(widest["lfo-shape"]).toBeCloseTo(curve, 1);
        const label = await editor.page.evaluate(() => window.__smallestLabel);
        expect(label).toBeGreaterThanOrEqual(10);
        expect(label).toBeCloseTo(Math.max(10, 0.7 * root), 0);
      });
    });
  }
});

test.describe("axe-core", () => {
  // The page's own policy allows only its own scripts; the checker is let in from outside.
  test.use({bypassCSP: true});
  test("the accessibility check finds nothing serious, with the news panel closed or open", async ({editor}) => {
    await editor.page.addScriptTag({path: require.resolve("axe-core/axe.min.js")});
    for (const state of ["closed", "open"]) {
      if (state === "open") await openNews(editor);
      const result = await editor.page.evaluate(() => axe.run(document, {resultTypes: ["violations"], preload: false}));
      const serious = result.violations.filter((v) => v.impact === "serious" || v.impact === "critical")
          .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
      expect(serious, state).toEqual([]);
    }
  });
});

test("the three bundles ship the same page files", () => {
  expect(folders.length).toBe(3);
  const site = process.env.YAWPA_PAGE_SITE;
  const names = fs.readdirSync(site).sort();
  expect(names).toEqual(expect.arrayContaining(["index.html", "params.js", "tuning_module.js", "app.js", "page.css"]));
  for (const folder of folders) {
    for (const name of names) {
      expect(fs.readFileSync(path.join(folder, name)).equals(fs.readFileSync(path.join(site, name))), `${folder}/${name}`).toBe(true);
    }
  }
});
