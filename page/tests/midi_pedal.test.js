// The MIDI pedal's light on the pedal: it lights and goes out with the state the editor sends
// after the parameters, reads as a meter with its meaning and its help, keeps its place while
// out, and nothing the page does can set it.
"use strict";
const path = require("path");
const {pathToFileURL} = require("url");
const {test, expect, message, bitsOf, folders} = require("./fixture");

const STATE = 36;  // the first index past the 36 parameters

async function drawn(editor) {
  await editor.page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

// What the light shows, to the eye and to assistive technology.
function lightOf(editor) {
  return editor.page.evaluate(() => {
    const e = document.querySelector(".pedal-midi"), r = e.getBoundingClientRect();
    return {seen: getComputedStyle(e).opacity !== "0", height: r.height,
            track: document.querySelector(".pedal-track").clientHeight,
            now: e.getAttribute("aria-valuenow"), text: e.getAttribute("aria-valuetext")};
  });
}

test("the light follows the state: lit on 1, out on 0, and out for values that say nothing", async ({editor}) => {
  const light = editor.page.getByRole("meter", {name: "MIDI pedal"});
  await expect(light).toHaveCount(1);
  await expect(light).toHaveAccessibleDescription(await editor.page.evaluate(() => YawpaHelp.text("midi_pedal")));
  const off = await lightOf(editor);
  expect(off).toMatchObject({seen: false, now: "0", text: "off"});
  // A table of what arrives and whether the light is lit after it, in order.
  const steps = [[1, true], [0, false], [1, true], [NaN, false], [1, true], [-Infinity, false], [0.5, true],
                 [0.49, false]];
  for (const [v, lit] of steps) {
    await editor.deliver(message("s", STATE, bitsOf(v)));
    await drawn(editor);
    const now = await lightOf(editor);
    const want = lit ? {seen: true, now: "1", text: "moves the pedal"} : {seen: false, now: "0", text: "off"};
    expect(now, String(v)).toMatchObject(want);
    // Its line stays either way: the track keeps its height.
    expect(now.height, String(v)).toBe(off.height);
    expect(now.track, String(v)).toBe(off.track);
  }
});

test("without the state (as the VST3 editor sends every parameter and nothing more) the light stays out",
     async ({editor}) => {
  // The page as the VST3 bundle ships it.
  const vst3 = folders.find((f) => f.includes(".vst3"));
  expect(vst3).toBeTruthy();
  await editor.page.goto(pathToFileURL(path.join(vst3, "index.html")).href);
  await editor.page.waitForFunction(() => window.__sent.length > 0);
  for (let i = 0; i < 36; ++i) await editor.deliver(message("s", i, bitsOf(i === 32 ? 70 : 1)));
  // Indices past the states are nobody's.
  await editor.deliver(message("s", STATE + 1, bitsOf(1)));
  await editor.deliver(message("s", 0xffffffff, bitsOf(1)));
  await drawn(editor);
  expect(await lightOf(editor)).toMatchObject({seen: false, now: "0", text: "off"});
});

test("the page never sends a gesture for the state", async ({editor}) => {
  await editor.deliver(message("s", STATE, bitsOf(1)));
  await editor.clear();
  await editor.page.evaluate((i) => {
    YawpaProtocol.begin(i, 0);
    YawpaProtocol.set(i, 0);
    YawpaProtocol.end(i, 0);
  }, STATE);
  await editor.page.locator(".pedal-midi").click();
  await editor.page.locator(".pedal-midi").dblclick();
  expect(await editor.gestures()).toEqual([]);
});

test("hovering the lit light tells what it means", async ({editor}) => {
  await editor.deliver(message("s", STATE, bitsOf(1)));
  await drawn(editor);
  await editor.page.screenshot({path: path.join(process.env.YAWPA_PAGE_ARTIFACTS || path.join(__dirname, "artifacts"),
                                                "midi-pedal-lit.png")});
  await editor.page.locator(".pedal-midi").hover();
  const bubble = editor.page.locator("#tooltip");
  await expect(bubble).toBeVisible();
  await expect(bubble).toHaveText(/MIDI expression pedal/);
});
