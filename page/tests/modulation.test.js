// The modulation made readable: the band of positions the LFO and the envelope sweep the pedal
// over, the modulated position as a number and where the modulation pins it; the input level
// the envelope hears against the level that moves the pedal all the way; the envelope's rise
// and fall; and all of these read by assistive technology as values, never announced.
"use strict";
const {test, expect, message, bitsOf} = require("./fixture");

const INDEX = {position: 0, lfo_on: 18, lfo_waveform: 19, lfo_amount: 20, lfo_bias: 21, env_on: 27,
               env_amount: 28, env_attack: 29, env_release: 30, mod_position: 32, lfo_out: 34, env_out: 35};

async function send(editor, values) {
  for (const [key, v] of values) await editor.deliver(message("s", INDEX[key], bitsOf(v)));
}

// What the pedal shows once the page has drawn what arrived: what outputs move is drawn at
// its own pace, so once nothing waits to be drawn.
async function band(editor) {
  await editor.page.waitForFunction(() => !YawpaFrame.pending());
  return editor.page.evaluate(async () => {
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    const root = document.querySelector(".control.pedal"), b = root.querySelector(".pedal-band");
    const style = getComputedStyle(root);
    return {shown: !b.hidden && b.getBoundingClientRect().height > 0,
            low: parseFloat(style.getPropertyValue("--band-low")), high: parseFloat(style.getPropertyValue("--band-high")),
            cut: ["cut-toe", "cut-heel"].filter((c) => b.classList.contains(c))};
  });
}

test.describe("the band on the pedal spans what the modulation sweeps", () => {
  // Settings as the editor sends them (the LFO's default: a sine, amount 100 %, bias 0), then
  // the band expected in travel, null for none.
  const cases = [
    {name: "nothing on", set: [["lfo_on", 0], ["env_on", 0]], band: null},
    {name: "the LFO on with amount 0", set: [["lfo_on", 1], ["lfo_amount", 0]], band: null},
    {name: "the LFO at half amount", set: [["lfo_on", 1], ["lfo_amount", 50]], band: [0.25, 0.75]},
    {name: "the LFO off keeps its amount to itself", set: [["lfo_on", 0], ["lfo_amount", 50]], band: null},
    {name: "full bias pushes the cycle up, cut at the toe", set: [["position", 60], ["lfo_on", 1], ["lfo_amount", 50],
      ["lfo_bias", 100]], band: [0.6, 1], cut: ["cut-toe"]},
    {name: "full amount reaching the ends exactly is not cut", set: [["lfo_on", 1]], band: [0, 1]},
    {name: "the envelope beyond the LFO's full sweep, cut at both ends",
      set: [["position", 40], ["lfo_on", 1], ["env_on", 1], ["env_out", 0.3]], band: [0, 1], cut: ["cut-toe", "cut-heel"]},
    {name: "random hold takes the whole range", set: [["lfo_on", 1], ["lfo_amount", 20], ["lfo_waveform", 4]],
      band: [0.4, 0.6]},
    {name: "the envelope up to the level it reached", set: [["env_on", 1], ["env_out", 0.3]], band: [0.5, 0.8]},
    {name: "a negative amount pushes toward the heel", set: [["env_on", 1], ["env_amount", -100], ["env_out", -0.3]],
      band: [0.2, 0.5]},
    {name: "the envelope's reach holds while the note falls", set: [["env_on", 1], ["env_out", 0.3], ["env_out", 0.1]],
      band: [0.5, 0.8]},
    {name: "the LFO and the envelope add", set: [["position", 20], ["lfo_on", 1], ["lfo_amount", 20], ["env_on", 1],
      ["env_out", 0.25]], band: [0.1, 0.55]},
    {name: "a NaN or infinite envelope output", set: [["env_on", 1], ["env_out", NaN], ["env_out", Infinity]],
      band: [0.5, 1], cut: ["cut-toe"]},
  ];
  for (const c of cases) {
    test(c.name, async ({editor}) => {
      await send(editor, c.set);
      const b = await band(editor);
      expect(b.shown).toBe(c.band !== null);
      if (c.band === null) return;
      // The envelope's reach falls back in real time (PEAK_FALL_MS), by however long the page
      // took: with the envelope in play the ends are read to within 0.05 of travel, which
      // still tells a held reach (0.8) from one that fell with the note (0.6).
      const env = c.set.some(([key]) => key === "env_out");
      expect(b.low).toBeCloseTo(c.band[0], env ? 1 : 2);
      expect(b.high).toBeCloseTo(c.band[1], env ? 1 : 2);
      expect(b.cut).toEqual(c.cut || []);
    });
  }
});

test("the modulated position reads as a number, and an end lights while the modulation pins the pedal there",
     async ({editor}) => {
  const readout = editor.page.locator(".pedal-modulated");
  const pinned = () => editor.page.evaluate(() => ["toe", "heel"].filter(
      (end) => getComputedStyle(document.querySelector(".pedal-pin." + end)).opacity === "1"));
  await send(editor, [["lfo_on", 1], ["lfo_out", 0.13], ["mod_position", 63]]);
  await expect(readout).toHaveText("\u2192 63 %");
  await expect(readout).toHaveAttribute("aria-valuetext", "63 percent");
  expect(await pinned()).toEqual([]);
  // The pedal at 50 with the LFO pushing 0.6 beyond: held at the toe.
  await send(editor, [["lfo_out", 0.6], ["mod_position", 100]]);
  await expect(readout).toHaveAttribute("aria-valuetext", "100 percent, pinned at the toe");
  expect(await pinned()).toEqual(["toe"]);
  // The pedal itself at the toe, nothing pushing: at the end, but not pinned there.
  await send(editor, [["position", 100], ["lfo_out", 0], ["mod_position", 100]]);
  await expect(readout).toHaveAttribute("aria-valuetext", "100 percent");
  expect(await pinned()).toEqual([]);
  await send(editor, [["position", 10], ["lfo_out", -0.3], ["mod_position", 0]]);
  await expect(readout).toHaveAttribute("aria-valuetext", "0 percent, pinned at the heel");
  expect(await pinned()).toEqual(["heel"]);
  await send(editor, [["mod_position", NaN]]);
  await expect(readout).toHaveText("\u2192 \u2014");
  await expect(readout).toHaveAttribute("aria-valuetext", "unknown");
  expect(await pinned()).toEqual([]);
  // Values beyond an output's range read as its end.
  await send(editor, [["position", 50], ["lfo_out", -Infinity], ["mod_position", Infinity]]);
  await expect(readout).toHaveText("\u2192 100 %");
  await expect(readout).toHaveAttribute("aria-valuenow", "100");
  await expect(editor.page.locator("#out-lfo")).toHaveText("-1.00");
});

test.describe("the input level meter", () => {
  // The envelope's settings and output, then what the meter shows and says; the mark is where
  // the level that moves the pedal its full travel lies on the -60..0 dB scale, null for none.
  const cases = [
    {name: "a known level", set: [["env_amount", 100], ["env_out", 0.5]], text: "\u221240 dB", now: "-40",
      spoken: "minus 40 decibels; full travel at minus 34 decibels", bar: 20 / 60, mark: (60 - 33.98) / 60},
    {name: "half the amount", set: [["env_amount", 50], ["env_out", 0.5]], text: "\u221234 dB", now: "-34",
      spoken: "minus 34 decibels; full travel at minus 28 decibels", bar: (60 - 33.98) / 60, mark: (60 - 27.96) / 60},
    {name: "a negative amount", set: [["env_amount", -100], ["env_out", -0.5]], text: "\u221240 dB", now: "-40",
      bar: 20 / 60, mark: (60 - 33.98) / 60},
    {name: "an amount too small for the full travel", set: [["env_amount", 1], ["env_out", 0.005]], text: "\u221240 dB",
      spoken: "minus 40 decibels", bar: 20 / 60, mark: null},
    {name: "silence", set: [["env_out", 0]], text: "< \u221260 dB", now: "-60", bar: 0, mark: (60 - 33.98) / 60},
    {name: "an output that is not a number", set: [["env_out", NaN]], text: "\u2014", now: "-60", bar: 0},
    {name: "an infinite output", set: [["env_out", Infinity]], text: "> 0 dB", now: "0", bar: 1, over: true},
    {name: "minus infinity", set: [["env_out", -Infinity]], text: "< \u221260 dB", bar: 0},
    {name: "the envelope off: the level cannot be told", set: [["env_on", 0], ["env_out", 0]], text: "\u2014",
      spoken: "unknown; full travel at minus 34 decibels", bar: 0},
    {name: "no amount", set: [["env_amount", 0], ["env_out", 0]], text: "\u2014", spoken: "unknown", bar: 0, mark: null},
  ];
  for (const c of cases) {
    test(c.name, async ({editor}) => {
      await send(editor, [["env_on", 1]].concat(c.set));
      const meter = editor.page.locator("#env-level");
      await expect(meter.locator(".env-level-text")).toHaveText(c.text);
      if (c.now) await expect(meter).toHaveAttribute("aria-valuenow", c.now);
      if (c.spoken) await expect(meter).toHaveAttribute("aria-valuetext", c.spoken);
      const shown = await meter.evaluate((e) => {
        const bar = e.querySelector(".env-level-bar"), mark = e.querySelector(".env-level-mark");
        const scale = e.querySelector(".env-level-scale").getBoundingClientRect();
        const m = mark.getBoundingClientRect();
        // The bar spans the scale and is cut to its value: its shown width is its box less the cut.
        const w = bar.getBoundingClientRect().width;
        const side = (v) => (v.endsWith("%") ? parseFloat(v) / 100 * w : parseFloat(v));
        const cut = (getComputedStyle(bar).clipPath.match(/^inset\((.*)\)$/) || ["", "0px 0px 0px 0px"])[1].split(" ");
        return {bar: (w - side(cut[1]) - side(cut[3] || cut[1])) / scale.width, over: e.classList.contains("over"),
                mark: getComputedStyle(mark).display === "none" ? null : (m.left + m.width / 2 - scale.left) / scale.width};
      });
      expect(shown.bar).toBeCloseTo(c.bar, 1);
      expect(shown.over).toBe(!!c.over);
      if (c.mark !== undefined) {
        if (c.mark === null) expect(shown.mark).toBeNull();
        else expect(shown.mark).toBeCloseTo(c.mark, 1);
      }
    });
  }
});

test("the picture of the rise and fall follows the attack and release", async ({editor}) => {
  const shape = editor.page.locator("#env-shape");
  // How high the curve stands a tenth of the way along the picture, 0..1.
  const early = () => shape.evaluate((c) => {
    const ctx = c.getContext("2d"), x = Math.round(c.width * 0.1);
    const column = ctx.getImageData(x, 0, 1, c.height).data;
    for (let y = 0; y < c.height; ++y) {
      const [r, g, b] = column.slice(y * 4, y * 4 + 3);
      if (b > 150 && b > r + 60) return 1 - y / c.height;  // the curve's colour
    }
    return 0;
  });
  await send(editor, [["env_attack", 1], ["env_release", 1000]]);
  await expect(shape).toHaveAttribute("aria-label", "Envelope rises in 1.0 milliseconds and falls in 1000 milliseconds");
  await expect.poll(early).toBeGreaterThan(0.6);  // risen at once, still falling
  await send(editor, [["env_attack", 1000], ["env_release", 1]]);
  await expect(shape).toHaveAttribute("aria-label", "Envelope rises in 1000 milliseconds and falls in 1.0 milliseconds");
  await expect.poll(early).toBeLessThan(0.45);  // a fifth of the way up a slow rise
});

// Chromium's accessibility tree, as a screen reader gets it: every output's readout a meter
// with its value, which cannot be set or focused and is no live region; the words of the
// value come from aria-valuetext, which the tree as the protocol hands it leaves empty.
test("the accessibility tree reads the outputs as values that are not live", async ({editor}) => {
  await send(editor, [["lfo_on", 1], ["env_on", 1], ["mod_position", 63], ["lfo_out", 0.25], ["env_out", 0.5]]);
  await editor.deliver(message("s", 33, bitsOf(0.25)));  // the LFO's phase
  await expect(editor.page.locator("#out-phase")).toHaveAttribute("aria-valuetext", "90 degrees");
  await expect(editor.page.locator("#out-lfo")).toHaveAttribute("aria-valuetext", "+0.25");
  await expect(editor.page.locator(".pedal-modulated")).toHaveAttribute("aria-valuenow", "63");
  await expect(editor.page.locator("#env-level")).toHaveAttribute("aria-valuenow", "-40");
  const cdp = await editor.page.context().newCDPSession(editor.page);
  const {nodes} = await cdp.send("Accessibility.getFullAXTree");
  const read = (name) => {
    const n = nodes.find((x) => x.name && x.name.value === name && !x.ignored);
    if (!n) return null;
    const props = Object.fromEntries((n.properties || []).map((p) => [p.name, p.value.value]));
    return {role: n.role.value, value: n.value && n.value.value, live: props.live || "off",
            settable: !!props.settable, focusable: !!props.focusable};
  };
  const meter = (value) => ({role: "meter", value, live: "off", settable: false, focusable: false});
  expect(read("Modulated position")).toEqual(meter(63));
  expect(read("LFO phase")).toEqual(meter(0.25));
  expect(read("LFO output")).toEqual(meter(0.25));
  expect(read("Input level")).toEqual(meter(-40));
  expect(read("Envelope output")).toEqual(meter(0.5));
  // What a control is, by contrast: a value the user sets.
  expect(read("Env attack")).toEqual({role: "slider", value: 100, live: "off", settable: true, focusable: true});
});
