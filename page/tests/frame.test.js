// What the page draws for the host's outputs, and when: nothing for values it already shows,
// at most one paint per picture in a frame however many values came, nothing while hidden
// and everything it missed once shown again. The page is watched, not timed: a counting
// wrapper on the canvases' clearRect (each paint starts with one) and a mutation observer on
// the document.
"use strict";
const {test, expect, message, bitsOf} = require("./fixture");

const OUT = {mod: 32, phase: 33, lfo: 34, env: 35};
const LFO_ON = 18;

// In the page: paints by picture (canvas id) and document mutations since the last call of
// counts(). The numbers' canvases (no id) are read through their text.
function watch() {
  window.__paints = {};
  const clear = CanvasRenderingContext2D.prototype.clearRect;
  CanvasRenderingContext2D.prototype.clearRect = function (...args) {
    if (this.canvas.id) window.__paints[this.canvas.id] = (window.__paints[this.canvas.id] || 0) + 1;
    return clear.apply(this, args);
  };
  window.__mutations = [];
  new MutationObserver((records) => {
    records.forEach((r) => window.__mutations.push(r.type + " " + (r.target.id || r.target.className || r.target.nodeName)));
  }).observe(document.documentElement, {subtree: true, attributes: true, childList: true, characterData: true});
  // A page that can be hidden and shown again, as the editor's window is.
  window.__hidden = false;
  Object.defineProperty(document, "hidden", {configurable: true, get: () => window.__hidden});
}

// Two animation frames: the page's frame callback has run, and so have the observers.
function frames(page) {
  return page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

// Numbers read by eye are drawn a few times a second at most: settled once nothing waits.
async function settled(page) {
  await page.waitForFunction(() => !YawpaFrame.pending());
  await frames(page);
}

async function counts(page) {
  await frames(page);
  return page.evaluate(() => {
    const c = {paints: window.__paints, mutations: window.__mutations};
    window.__paints = {};
    window.__mutations = [];
    return c;
  });
}

function outputs(values) {
  return Object.entries(values).map(([name, v]) => message("s", OUT[name], bitsOf(v)));
}

async function deliverAll(editor, texts) {
  await editor.page.evaluate((all) => all.forEach((t) => window.__deliver(t)), texts);
}

test.describe("the outputs are drawn in the next frame, and only what changed", () => {
  test.beforeEach(async ({editor}) => {
    await editor.page.evaluate(watch);
    await editor.deliver(message("s", LFO_ON, bitsOf(1)));
    await deliverAll(editor, outputs({mod: 40, phase: 0.25, lfo: 0.5, env: 0.3}));
    await settled(editor.page);
    // The modulated position again, unchanged: fresh, as the host keeps sending it.
    await deliverAll(editor, outputs({mod: 40}));
    await counts(editor.page);
  });

  test("a burst of the values already shown paints and writes nothing", async ({editor}) => {
    for (let i = 0; i < 5; ++i) {
      await deliverAll(editor, outputs({mod: 40, phase: 0.25, lfo: 0.5, env: 0.3}));
      await editor.deliver(message("s", LFO_ON, bitsOf(1)));  // an input's echo, too
      await frames(editor.page);
    }
    expect(await counts(editor.page)).toEqual({paints: {}, mutations: []});
  });

  test("many changed values within one frame paint each picture once, with the last values", async ({editor}) => {
    const texts = [];
    for (let i = 1; i <= 20; ++i) texts.push(...outputs({mod: 40 + i, phase: i / 40, lfo: -i / 20, env: i / 40}));
    await deliverAll(editor, texts);
    const c = await counts(editor.page);
    expect(c.paints).toEqual({"response": 1, "lfo-shape": 1});
    await expect(editor.page.locator("#out-phase")).toHaveText("180\u00b0");
    await expect(editor.page.locator("#out-lfo")).toHaveText("-1.00");
    await expect(editor.page.locator("#env-meter")).toHaveAttribute("aria-valuenow", "0.50");
    await settled(editor.page);
    await counts(editor.page);
    // One output changes: only what it feeds is drawn.
    await deliverAll(editor, outputs({env: -0.25}));
    const env = await counts(editor.page);
    expect(env.paints).toEqual({});
    expect(new Set(env.mutations)).toEqual(new Set(["attributes env-meter"]));
    await deliverAll(editor, outputs({mod: 10}));
    expect((await counts(editor.page)).paints).toEqual({"response": 1});
  });

  test("outputs that change at every frame are drawn at a steady pace, the last one always", async ({editor}) => {
    const burst = [];
    for (let i = 1; i <= 60; ++i) burst.push(outputs({mod: 40 + i / 2, phase: i / 80, lfo: i / 60 - 0.5}));
    const pace = await editor.page.evaluate(() => YawpaFrame.OUTPUT_MS);
    await counts(editor.page);
    const took = await editor.page.evaluate(async (all) => {
      const t = performance.now();
      for (const texts of all) {
        texts.forEach((text) => window.__deliver(text));
        await new Promise((done) => requestAnimationFrame(done));
      }
      return performance.now() - t;
    }, burst);
    await settled(editor.page);
    const c = await counts(editor.page);
    // At most one paint per OUTPUT_MS (less its slack) over the burst, and some at all.
    const most = Math.ceil(took / (pace - 10)) + 1;
    expect(c.paints.response).toBeLessThanOrEqual(most);
    expect(c.paints["lfo-shape"]).toBeLessThanOrEqual(most);
    expect(c.paints.response).toBeGreaterThan(2);
    // The last values are what shows: as drawn for them alone.
    const afterBurst = await editor.page.locator("#formant-readout").textContent();
    await expect(editor.page.locator("#out-phase")).toHaveText("270\u00b0");
    await deliverAll(editor, outputs({mod: 40}));
    await settled(editor.page);
    await deliverAll(editor, outputs({mod: 70}));
    await settled(editor.page);
    expect(await editor.page.locator("#formant-readout").textContent()).toBe(afterBurst);
  });

  test("frames slower than the outputs' pace still bring the numbers along", async ({editor}) => {
    // Each frame 90 ms after the last, as on a loaded machine: every frame has outputs due.
    const seen = await editor.page.evaluate(async (all) => {
      window.requestAnimationFrame = (callback) => setTimeout(() => callback(performance.now()), 90);
      const texts = new Set();
      for (const batch of all) {
        batch.forEach((text) => window.__deliver(text));
        await new Promise((done) => setTimeout(done, 90));
        texts.add(document.getElementById("out-phase").textContent);
      }
      return texts.size;
    }, Array.from({length: 16}, (_, i) => outputs({mod: 41 + i, phase: (i + 1) / 20, lfo: i / 20 - 0.5})));
    expect(seen).toBeGreaterThan(3);
  });

  test("a hidden page draws nothing, and catches up when it shows again", async ({editor}) => {
    await editor.page.evaluate(() => { window.__hidden = true; document.dispatchEvent(new Event("visibilitychange")); });
    await deliverAll(editor, outputs({mod: 90, phase: 0.5, lfo: -0.75, env: -1}));
    await frames(editor.page);
    expect(await counts(editor.page)).toEqual({paints: {}, mutations: []});
    await editor.page.evaluate(() => { window.__hidden = false; document.dispatchEvent(new Event("visibilitychange")); });
    const c = await counts(editor.page);
    expect(c.paints).toEqual({"response": 1, "lfo-shape": 1});
    await expect(editor.page.locator("#out-phase")).toHaveText("180\u00b0");
    await expect(editor.page.locator("#out-lfo")).toHaveText("-0.75");
    await expect(editor.page.locator("#env-meter")).toHaveAttribute("aria-valuenow", "-1.00");
  });

  test("once the modulated position stops coming, the picture goes back to the pedal's own", async ({editor}) => {
    const readout = editor.page.locator("#formant-readout");
    await deliverAll(editor, outputs({mod: 50}));  // the pedal's default: the same picture
    await settled(editor.page);
    const atRest = await readout.textContent();
    // Shown for a moment only (until it goes stale), so watched at every frame.
    const shows = (text) => editor.page.waitForFunction((t) => document.querySelector("#formant-readout").textContent !== t, text);
    await deliverAll(editor, outputs({mod: 100}));
    await shows(atRest);
    // No message, no control touched: the modulated position goes stale and gives way.
    await expect(readout).toHaveText(atRest, {timeout: 2000});
    // The same position sent again after that is fresh again, and shows.
    await deliverAll(editor, outputs({mod: 100}));
    await shows(atRest);
  });
});
