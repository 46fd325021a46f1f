// The pictures come from the engine's own tuning code: the WebAssembly module must give, bit
// for bit, what the native engine computed for the same plain values at build time.
"use strict";
const {test, expect, message, bitsOf, cases} = require("./fixture");

// In the page: every input at its default, then the case's values, through the module.
function run([kind, c]) {
  for (const p of YAWPA_PARAMS) if (!p.output) YawpaTuning.set(p.index, Math.fround(p.def));
  for (const [index, value] of c.set) YawpaTuning.set(index, Math.fround(value));
  const floats = kind === "formants" ? (() => {
    const f = YawpaTuning.formants(Math.fround(c.p));
    return f.cutoff.concat(f.q);
  })() : YawpaTuning.lfoCycle(c.points);
  return floats.map((v) => new Uint32Array(new Float32Array([v]).buffer)[0]);
}

test("the tuning module matches the native engine bit for bit", async ({editor}) => {
  const all = cases();
  expect(all.formants.length).toBeGreaterThan(5);
  expect(all.lfo.length).toBeGreaterThan(3);
  for (const kind of ["formants", "lfo"]) {
    for (const c of all[kind]) {
      expect(await editor.page.evaluate(run, [kind, c]), JSON.stringify(c.set)).toEqual(c.bits);
    }
  }
});

test("the formants follow the modulated position, and the pedal's own while none arrives", async ({editor}) => {
  const readout = editor.page.locator("#formant-readout");
  await expect(readout).toHaveText(/^F1 \d+ Hz/);
  const atRest = await readout.textContent();
  await editor.deliver(message("s", 32, bitsOf(100)));
  await expect(readout).not.toHaveText(atRest);
  const atToe = await readout.textContent();
  // The toe setting's formants: the same text as with the pedal itself at the toe.
  await editor.page.waitForTimeout(400);
  await editor.input("position").focus();
  await editor.page.keyboard.press("End");
  await expect(readout).toHaveText(atToe);
  await editor.page.keyboard.press("Home");
  await expect(readout).not.toHaveText(atToe);
});

test.describe("on a high-density screen", () => {
  test.use({deviceScaleFactor: 2});
  test("canvases draw at the device pixel ratio", async ({editor}) => {
    for (const id of ["#response", "#lfo-shape"]) {
      const size = await editor.page.locator(id).evaluate((c) => [c.width, c.height, c.clientWidth, c.clientHeight]);
      expect(size[0]).toBe(size[2] * 2);
      expect(size[1]).toBe(size[3] * 2);
    }
  });
});
