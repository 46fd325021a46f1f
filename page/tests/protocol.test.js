// The page's traffic with the editor: what it sends for each kind of gesture, and how it
// shows the values the editor sends.
"use strict";
const {test, expect, message, bitsOf} = require("./fixture");

const INDEX = {position: 0, mix: 1, heel_sex: 5, lfo_on: 18, lfo_bias: 21, lfo_skew: 22, lfo_free_rate: 24,
               lfo_sync_rate: 25, env_amount: 28, env_attack: 29, bypass: 31};
const m = (letter, key, value) => message(letter, INDEX[key], bitsOf(value));

test("on load the page asks for every value, then initialises the news and lists the presets, and sends nothing else", async ({editor}) => {
  await editor.page.waitForTimeout(200);
  expect(await editor.sent()).toEqual(["g", "m kivoV1 init yawpa", "p list", expect.stringMatching(/^m kivoV1 syncNews - /)]);
});

test("every input parameter has one control named by its title; outputs have none", async ({editor}) => {
  const params = await editor.page.evaluate(() => YAWPA_PARAMS);
  expect(params).toHaveLength(36);
  for (const p of params) {
    const inputs = editor.input(p.key);
    await expect(inputs).toHaveCount(p.output ? 0 : 1);
    if (!p.output) await expect(inputs).toHaveAttribute("aria-label", p.title);
  }
});

// Drags with the mouse on a knob's face: dy CSS pixels upwards in two moves.
async function drag(editor, key, dy, {shift = false} = {}) {
  const box = await editor.input(key).boundingBox();
  const x = box.x + box.width / 2, y = box.y + box.height / 2;
  await editor.page.mouse.move(x, y);
  await editor.page.mouse.down();
  if (shift) await editor.page.keyboard.down("Shift");
  await editor.page.mouse.move(x, y - dy / 2);
  await editor.page.mouse.move(x, y - dy);
  if (shift) await editor.page.keyboard.up("Shift");
  await editor.page.mouse.up();
}

// The readouts of the outputs change many times a second; a live region among them would
// make a screen reader announce them without pause. None is one, explicitly or by its role.
// (The preset bar's error lines are alerts: they change only when a request failed.)
test("no readout of an output is a live region", async ({editor}) => {
  const live = await editor.page.evaluate(() => Array.from(document.querySelectorAll(
      "[aria-live], output, [role=status], [role=log], [role=timer], [role=marquee], [role=alert]"))
      .filter((e) => !e.closest(".preset-bar"))
      .filter((e) => (e.getAttribute("aria-live") || "polite") !== "off")
      .map((e) => e.id || e.className || e.tagName));
  expect(live).toEqual([]);
});

// A part its switch turned off looks off, its controls told as not applying, and comes back
// when switched on; the LFO's picture and readouts stand still while it is off.
test.describe("a part that is off looks and reads off", () => {
  const parts = [
    {part: "#voice-mid", key: "mid_on", slider: "mid_jaw", note: "Off: the mid setting does not apply."},
    {part: "#lfo", key: "lfo_on", slider: "lfo_amount", note: "Off: the LFO does not move the pedal."},
    {part: "#env", key: "env_on", slider: "env_attack", note: "Off: the envelope does not move the pedal."},
  ];
  for (const c of parts) {
    test(`${c.key} off, then on`, async ({editor}) => {
      const params = await editor.page.evaluate(() => YAWPA_PARAMS);
      const index = params.find((p) => p.key === c.key).index;
      const look = () => editor.page.evaluate(([part, key]) => {
        const control = document.querySelector(`${part} .control[data-key="${key}"]`);
        return {off: document.querySelector(part).classList.contains("off"),
                face: getComputedStyle(control.querySelector(".knob-face")).opacity,
                label: getComputedStyle(control.querySelector(".label")).color};
      }, [c.part, c.slider]);
      await editor.deliver(message("s", index, bitsOf(0)));
      const off = await look();
      expect(off.off).toBe(true);
      expect(Number(off.face)).toBeLessThan(1);
      await expect(editor.input(c.slider)).toHaveAccessibleDescription(new RegExp(c.note));
      await expect(editor.input(c.key)).not.toHaveAccessibleDescription(/Off:/);  // the switch itself applies
      await editor.deliver(message("s", index, bitsOf(1)));
      const on = await look();
      expect(on.off).toBe(false);
      expect(on.face).toBe("1");
      expect(on.label).not.toBe(off.label);
      await expect(editor.input(c.slider)).not.toHaveAccessibleDescription(/Off:/);
    });
  }

  test("each vocal setting's heading is its name alone", async ({editor}) => {
    for (const name of ["Toe", "Mid", "Heel"]) {
      await expect(editor.page.getByRole("heading", {name, exact: true})).toHaveCount(1);
    }
  });

  test("the LFO's readouts stand still while it is off", async ({editor}) => {
    const params = await editor.page.evaluate(() => YAWPA_PARAMS);
    const idx = (key) => params.find((p) => p.key === key).index;
    await editor.deliver(message("s", idx("lfo_on"), bitsOf(0)));
    await editor.deliver(message("s", idx("lfo_phase"), bitsOf(0.25)));
    await editor.deliver(message("s", idx("lfo_out"), bitsOf(0.5)));
    await expect(editor.page.locator("#out-phase")).toHaveText("0\u00b0");
    await expect(editor.page.locator("#out-lfo")).toHaveText("0.00");
    await editor.deliver(message("s", idx("lfo_on"), bitsOf(1)));
    await editor.deliver(message("s", idx("lfo_phase"), bitsOf(0.25)));
    await editor.deliver(message("s", idx("lfo_out"), bitsOf(0.5)));
    await expect(editor.page.locator("#out-phase")).toHaveText("90\u00b0");
    await expect(editor.page.locator("#out-lfo")).toHaveText("+0.50");
  });
});

// Every visible knob and slider takes the mouse where it is drawn: nothing is laid over it,
// whichever controls the LFO's sync shows as applying. A drag from its centre, up or (for a
// control at its top) down, begins a gesture of its own index.
test("every knob and slider takes a drag from its centre, with the LFO's sync off and on", async ({editor}) => {
  const params = await editor.page.evaluate(() => YAWPA_PARAMS);
  const sync = params.find((p) => p.key === "lfo_sync");
  const hex = (i) => i.toString(16).padStart(8, "0");
  for (const on of [0, 1]) {
    await editor.deliver(message("s", sync.index, bitsOf(on)));
    for (const p of params.filter((q) => !q.output)) {
      const slider = editor.page.locator(`.control[data-key="${p.key}"] [role=slider]`);
      if (!(await slider.count())) continue;  // a switch
      const box = await slider.boundingBox();
      const x = box.x + box.width / 2, y = box.y + box.height / 2;
      const owner = await editor.page.evaluate(([px, py]) => {
        const hit = document.elementFromPoint(px, py);
        const control = hit && hit.closest(".control");
        return control ? control.dataset.key : (hit ? hit.id || hit.className || hit.tagName : "nothing");
      }, [x, y]);
      expect(owner, `what lies on ${p.key}'s centre, sync ${on}`).toBe(p.key);
      let sent = [];
      for (const dy of [40, -40]) {
        await editor.clear();
        await editor.page.mouse.move(x, y);
        await editor.page.mouse.down();
        await editor.page.mouse.move(x, y - dy / 2);
        await editor.page.mouse.move(x, y - dy);
        await editor.page.mouse.up();
        sent = await editor.gestures();
        if (sent.length) break;
      }
      expect(sent[0], `${p.key} dragged, sync ${on}`).toMatch(new RegExp(`^b ${hex(p.index)} `));
    }
  }
});

test.describe("gestures send b, s, e with the index and the float bits", () => {
  test("a knob drag: 200 px is the whole travel, Shift a tenth of it", async ({editor}) => {
    await editor.clear();
    await drag(editor, "heel_sex", 20);
    expect(await editor.gestures()).toEqual([m("b", "heel_sex", 55), m("s", "heel_sex", 60), m("e", "heel_sex", 60)]);
    await editor.clear();
    await drag(editor, "heel_sex", -20, {shift: true});
    expect(await editor.gestures()).toEqual([m("b", "heel_sex", 59.5), m("s", "heel_sex", 59), m("e", "heel_sex", 59)]);
    await expect(editor.control("heel_sex").locator(".value")).toHaveText("59 %");
  });

  test("the pedal stops at the toe however far it is dragged", async ({editor}) => {
    await editor.clear();
    await drag(editor, "position", 2000);
    const sent = await editor.gestures();
    expect(sent[0]).toMatch(/^b 00000000 /);
    expect(sent.slice(1, -1).every((t) => t.startsWith("s 00000000 "))).toBe(true);
    expect(sent[sent.length - 1]).toBe(m("e", "position", 100));
    await expect(editor.input("position")).toHaveAttribute("aria-valuetext", "100 percent");
  });

  test("a click without movement sends nothing", async ({editor}) => {
    await editor.clear();
    await drag(editor, "mix", 0);
    expect(await editor.gestures()).toEqual([]);
  });

  test("a wheel turn of three notches is one gesture on the sync rate's note values", async ({editor}) => {
    const box = await editor.input("lfo_sync_rate").boundingBox();
    await editor.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await editor.clear();
    for (let i = 0; i < 3; ++i) await editor.page.mouse.wheel(0, -100);
    await expect.poll(() => editor.gestures()).toEqual(
        [m("b", "lfo_sync_rate", 9), m("s", "lfo_sync_rate", 10), m("s", "lfo_sync_rate", 11),
         m("e", "lfo_sync_rate", 11)]);
    await expect(editor.control("lfo_sync_rate").locator(".value")).toHaveText("1/8");
    await editor.clear();
    await editor.page.mouse.wheel(0, 100);
    await expect.poll(() => editor.gestures()).toEqual([m("b", "lfo_sync_rate", 10), m("e", "lfo_sync_rate", 10)]);
    await expect(editor.control("lfo_sync_rate").locator(".value")).toHaveText("1/8 dotted");
  });

  const keyCases = [
    {key: "lfo_free_rate", press: "End", value: 20, text: "20.0 Hz"},
    {key: "lfo_free_rate", press: "Home", value: 0.2, text: "0.20 Hz"},
    {key: "env_amount", press: "ArrowDown", value: 98, text: "98 %"},
    {key: "env_amount", press: "PageDown", value: 80, text: "80 %"},
    {key: "lfo_bias", press: "ArrowLeft", value: -2, text: "-2 %"},
    {key: "lfo_bias", press: "Shift+ArrowRight", value: 0.2, text: "0 %"},
    {key: "lfo_sync_rate", press: "PageUp", value: 11, text: "1/8"},
  ];
  for (const c of keyCases) {
    test(`${c.press} on ${c.key}`, async ({editor}) => {
      await editor.input(c.key).focus();
      await editor.clear();
      await editor.page.keyboard.press(c.press);
      expect(await editor.gestures()).toEqual([m("b", c.key, c.value), m("e", c.key, c.value)]);
      await expect(editor.control(c.key).locator(".value")).toHaveText(c.text);
    });
  }

  // The LFO's shape rests on its pure shapes: keys, notches and drags that would pass one stop
  // on it; Shift passes. Morphs read as the two shapes and the way between them.
  const detentCases = [
    {from: 1.99, press: "ArrowUp", value: 2, text: "Triangle"},
    {from: 1.9, press: "PageUp", value: 2, text: "Triangle"},
    {from: 3.2, press: "PageDown", value: 3, text: "Square"},
    {from: 2, press: "ArrowUp", value: 2.03, text: "Tri\u203aSqu 3%"},
    {from: 1.999, press: "Shift+ArrowUp", near: 2.002, text: "Tri\u203aSqu 0%"},
    {from: 3.99, press: "Shift+ArrowDown", near: 3.987, text: "Squ\u203aRan 99%"},
    {from: 1.9, drag: 10, value: 2, text: "Triangle"},
    {from: 1.9, drag: 50, shift: true, near: 1.975, text: "Sin\u203aTri 98%"},
  ];
  for (const c of detentCases) {
    test(`the shape from ${c.from}: ${c.press || (c.shift ? "a fine drag" : "a drag")}`, async ({editor}) => {
      const index = (await editor.page.evaluate(() => YAWPA_PARAMS)).find((p) => p.key === "lfo_waveform").index;
      await editor.deliver(message("s", index, bitsOf(c.from)));
      await editor.clear();
      if (c.press) {
        await editor.input("lfo_waveform").focus();
        await editor.page.keyboard.press(c.press);
      } else {
        await drag(editor, "lfo_waveform", c.drag, {shift: c.shift});
      }
      const sent = await editor.gestures();
      const last = sent[sent.length - 1];
      if (c.near === undefined) {
        expect(last).toBe(message("e", index, bitsOf(c.value)));
      } else {  // a fine move lands between the shapes, wherever the arithmetic puts it
        const bits = parseInt(last.slice(11), 16);
        expect(new Float32Array(new Uint32Array([bits]).buffer)[0]).toBeCloseTo(c.near, 5);
      }
      await expect(editor.control("lfo_waveform").locator(".value")).toHaveText(c.text);
    });
  }

  // Units are spoken as words, and the LFO's phase never reads 360 degrees at its wrap.
  test("values are spoken in words, and the phase wraps to 0", async ({editor}) => {
    const params = await editor.page.evaluate(() => YAWPA_PARAMS);
    const idx = (key) => params.find((p) => p.key === key).index;
    for (const [key, v, spoken] of [["env_attack", 100, "100 milliseconds"], ["env_attack", 2.5, "2.5 milliseconds"],
                                    ["lfo_free_rate", 2, "2.00 hertz"], ["lfo_sync_phase", 90, "90 degrees"],
                                    ["mix", 40, "40 percent"]]) {
      await editor.deliver(message("s", idx(key), bitsOf(v)));
      await expect(editor.input(key)).toHaveAttribute("aria-valuetext", spoken);
    }
    await editor.deliver(message("s", idx("lfo_on"), bitsOf(1)));
    await editor.deliver(message("s", idx("lfo_phase"), bitsOf(0.9999)));
    await expect(editor.page.locator("#out-phase")).toHaveText("0\u00b0");
  });

  test("the shape is read by name, and a morph by the shapes it lies between", async ({editor}) => {
    const index = (await editor.page.evaluate(() => YAWPA_PARAMS)).find((p) => p.key === "lfo_waveform").index;
    for (const [v, spoken] of [[1, "Sine"], [4, "Random"], [1.45, "45 percent of the way from Sine to Triangle"]]) {
      await editor.deliver(message("s", index, bitsOf(v)));
      await expect(editor.input("lfo_waveform")).toHaveAttribute("aria-valuetext", spoken);
    }
  });

  test("a held arrow key is one gesture", async ({editor}) => {
    await editor.input("mix").focus();
    await editor.clear();
    await editor.page.keyboard.down("ArrowDown");
    await editor.page.keyboard.down("ArrowDown");  // auto-repeat
    await editor.page.keyboard.down("ArrowDown");
    await editor.page.keyboard.up("ArrowDown");
    expect(await editor.gestures()).toEqual([m("b", "mix", 99), m("s", "mix", 98), m("s", "mix", 97), m("e", "mix", 97)]);
  });

  test("switches: a click and the space bar each send one complete edit", async ({editor}) => {
    await editor.clear();
    await editor.input("lfo_on").click();
    await editor.input("lfo_on").press("Space");
    await editor.input("bypass").press("Enter");
    expect(await editor.gestures()).toEqual([m("b", "lfo_on", 1), m("e", "lfo_on", 1), m("b", "lfo_on", 0),
                                             m("e", "lfo_on", 0), m("b", "bypass", 1), m("e", "bypass", 1)]);
    await expect(editor.input("bypass")).toHaveAttribute("aria-checked", "true");
  });

  test("double-click and Delete reset to the default", async ({editor}) => {
    await editor.deliver(message("s", INDEX.env_attack, bitsOf(3.5)));
    await editor.deliver(message("s", INDEX.heel_sex, bitsOf(80)));
    await editor.clear();
    await editor.input("env_attack").dblclick();
    await editor.input("heel_sex").focus();
    await editor.page.keyboard.press("Delete");
    expect(await editor.gestures()).toEqual([m("b", "env_attack", 100), m("e", "env_attack", 100),
                                             m("b", "heel_sex", 50), m("e", "heel_sex", 50)]);
  });

  test("Tab walks the controls in panel order with a visible focus ring", async ({editor}) => {
    for (const id of ["preset-prev", "preset-open", "preset-next", "ab-switch"]) {
      await editor.page.keyboard.press("Tab");
      await expect(editor.page.locator("#" + id)).toBeFocused();
    }
    await editor.page.keyboard.press("Tab");
    await expect(editor.input("bypass")).toBeFocused();
    await editor.page.keyboard.press("Tab");
    await expect(editor.page.getByRole("button", {name: "Usage tips"})).toBeFocused();
    await editor.page.keyboard.press("Tab");
    await expect(editor.page.locator("#news-open")).toBeFocused();
    await editor.page.keyboard.press("Tab");
    await expect(editor.input("position")).toBeFocused();
    const ring = await editor.input("position").evaluate((e) => getComputedStyle(e).outlineStyle);
    expect(ring).toBe("solid");
    await editor.page.keyboard.press("Tab");
    await expect(editor.input("mix")).toBeFocused();
  });
});

test.describe("values from the editor", () => {
  const cases = [
    {name: "negative zero", key: "lfo_bias", index: 21, bits: 0x80000000, text: "0 %", now: "0"},
    {name: "above the range", key: "position", index: 0, bits: bitsOf(1000), text: "100 %", now: "100"},
    {name: "infinity", key: "env_attack", index: 29, bits: 0x7f800000, text: "1000 ms", now: "1000"},
    {name: "minus infinity", key: "lfo_skew", index: 22, bits: 0xff800000, text: "-100", now: "-100"},
    {name: "NaN", key: "mix", index: 1, bits: 0x7fc00000, text: "\u2014", spoken: "unknown"},
    {name: "a fractional sync rate", key: "lfo_sync_rate", index: 25, bits: bitsOf(10.4), text: "1/8 dotted"},
    {name: "a fractional waveform", key: "lfo_waveform", index: 19, bits: bitsOf(1.4), text: "Sin\u203aTri 40%",
     spoken: "40 percent of the way from Sine to Triangle"},
  ];
  for (const c of cases) {
    test(`${c.name} is shown sanely and never sent back`, async ({editor}) => {
      await editor.clear();
      await editor.deliver(message("s", c.index, c.bits));
      const control = editor.control(c.key);
      if (c.text) await expect(control.locator(".value")).toHaveText(c.text);
      if (c.now) await expect(editor.input(c.key)).toHaveAttribute("aria-valuenow", c.now);
      if (c.spoken) await expect(editor.input(c.key)).toHaveAttribute("aria-valuetext", c.spoken);
      await editor.page.waitForTimeout(50);
      expect(await editor.sent()).toEqual([]);
    });
  }

  test("the zeros an editor answers before the host pushed anything are shown within range", async ({editor}) => {
    await editor.clear();
    for (let i = 0; i < 36; ++i) await editor.deliver(message("s", i, 0));
    const shown = {lfo_waveform: "Sine", lfo_sync_rate: "1/1 dotted", env_attack: "1.0 ms", lfo_free_rate: "0.20 Hz",
                   env_amount: "0 %", position: "0 %"};
    for (const [key, text] of Object.entries(shown)) await expect(editor.control(key).locator(".value")).toHaveText(text);
    await expect(editor.input("lfo_waveform")).toHaveAttribute("aria-valuenow", "1");
    await editor.page.waitForTimeout(50);
    expect(await editor.sent()).toEqual([]);
  });

  test("after an unknown value, a key starts from the default", async ({editor}) => {
    await editor.deliver(message("s", 1, 0x7fc00000));
    await editor.input("mix").focus();
    await editor.clear();
    await editor.page.keyboard.press("ArrowDown");
    expect(await editor.gestures()).toEqual([m("b", "mix", 99), m("e", "mix", 99)]);
  });

  test("toggles and outputs follow; malformed and out-of-table messages are ignored", async ({editor}) => {
    await editor.clear();
    for (const t of ["s 00000024 3f800000", "s 1f", "s zz 3f800000", "x 00000001 00000000", "", "s 00000012"]) {
      await editor.deliver(t);
    }
    await editor.deliver("s 00000012 3f800000");  // lfo_on
    await editor.deliver("s 00000022 3f000000");  // LFO output 0.5
    await editor.deliver("s 00000021 3e800000");  // LFO phase 0.25
    await editor.deliver("s 00000023 bf800000");  // envelope output -1
    await expect(editor.input("lfo_on")).toHaveAttribute("aria-checked", "true");
    await expect(editor.page.locator("#out-lfo")).toHaveText("+0.50");
    await expect(editor.page.locator("#out-phase")).toHaveText("90\u00b0");
    await expect(editor.page.locator("#env-meter")).toHaveAttribute("aria-valuenow", "-1.00");
    await editor.page.waitForTimeout(50);
    expect(await editor.sent()).toEqual([]);
  });

  test("a value for the control being dragged does not yank it", async ({editor}) => {
    const box = await editor.input("heel_sex").boundingBox();
    const x = box.x + box.width / 2, y = box.y + box.height / 2;
    await editor.clear();
    await editor.page.mouse.move(x, y);
    await editor.page.mouse.down();
    await editor.page.mouse.move(x, y - 20);
    await editor.deliver(message("s", INDEX.heel_sex, bitsOf(0)));
    await expect(editor.input("heel_sex")).toHaveAttribute("aria-valuenow", "60");
    await editor.page.mouse.move(x, y - 40);
    await editor.page.mouse.up();
    expect(await editor.gestures()).toEqual([m("b", "heel_sex", 60), m("s", "heel_sex", 70), m("e", "heel_sex", 70)]);
    await editor.deliver(message("s", INDEX.heel_sex, bitsOf(0)));
    await expect(editor.input("heel_sex")).toHaveAttribute("aria-valuenow", "0");
  });
});
