// Typed values and fine moves: the value field a knob or the pedal opens, what its texts
// send, the resets by modified clicks, Escape during a drag, the readout's extra decimal
// during fine moves, and how far a wheel notch goes on each kind of control.
"use strict";
const {test, expect, message, bitsOf} = require("./fixture");

const INDEX = {position: 0, mix: 1, heel_sex: 5, lfo_waveform: 19, lfo_bias: 21, lfo_skew: 22, lfo_free_rate: 24,
               lfo_sync_rate: 25, lfo_sync_phase: 26, env_attack: 29};
const m = (letter, key, value) => message(letter, INDEX[key], bitsOf(value));
const valueOf = (text) => new Float32Array(new Uint32Array([parseInt(text.slice(11), 16)]).buffer)[0];

const field = (editor, key) => editor.control(key).locator("input.value-entry");
const readout = (editor, key) => editor.control(key).locator(".value");

async function openByEnter(editor, key) {
  await editor.input(key).focus();
  await editor.page.keyboard.press("Enter");
  await expect(field(editor, key)).toBeFocused();
}

test.describe("typing a value", () => {
  // Each text, typed over the shown one, sends one edit of the value it reads as; the field
  // closes and the control has the focus again.
  const typed = [
    {key: "lfo_free_rate", text: "2k", value: 20, shown: "20.0 Hz"},  // beyond the range: its end
    {key: "lfo_free_rate", text: "0.5 hz", value: 0.5, shown: "0.50 Hz"},
    {key: "lfo_free_rate", text: "500 mHz", value: 0.5, shown: "0.50 Hz"},
    {key: "env_attack", text: "350 ms", value: 350, shown: "350 ms"},
    {key: "env_attack", text: "0.35 s", value: 350, shown: "350 ms"},
    {key: "env_attack", text: " 2.5 ", value: 2.5, shown: "2.5 ms"},
    {key: "env_attack", text: "2k", value: 1000, shown: "1000 ms"},
    {key: "mix", text: "45 %", value: 45, shown: "45 %"},
    {key: "mix", text: "12.5", value: 12.5, shown: "13 %"},
    {key: "lfo_bias", text: "-12", value: -12, shown: "-12 %"},
    {key: "lfo_bias", text: "\u2212250", value: -100, shown: "-100 %"},
    {key: "lfo_bias", text: "-0", value: 0, shown: "0 %"},
    {key: "lfo_skew", text: "+3", value: 3, shown: "+3"},
    {key: "lfo_sync_phase", text: "90\u00b0", value: 90, shown: "90\u00b0"},
    {key: "lfo_sync_rate", text: "1/8", value: 11, shown: "1/8"},
    {key: "lfo_sync_rate", text: "1/8 T", value: 12, shown: "1/8 triplet"},
    {key: "lfo_sync_rate", text: " 1 / 16  Dotted", value: 13, shown: "1/16 dotted"},
    {key: "lfo_sync_rate", text: "1/4.", value: 7, shown: "1/4 dotted"},
    {key: "lfo_waveform", text: "Tri", value: 2, shown: "Triangle"},
    {key: "lfo_waveform", text: "RANDOM", value: 4, shown: "Random"},
    {key: "lfo_waveform", text: "2.5", value: 2.5, shown: "Tri\u203aSqu 50%"},
    {key: "lfo_waveform", text: "Sin>Tri 45%", value: 1.45, shown: "Sin\u203aTri 45%"},
    {key: "position", text: "80", value: 80, shown: "80 %"},
  ];
  for (const c of typed) {
    test(`"${c.text}" on ${c.key}`, async ({editor}) => {
      await openByEnter(editor, c.key);
      await editor.clear();
      await field(editor, c.key).fill(c.text);
      await editor.page.keyboard.press("Enter");
      expect(await editor.gestures()).toEqual([m("b", c.key, c.value), m("e", c.key, c.value)]);
      await expect(field(editor, c.key)).toHaveCount(0);
      await expect(editor.input(c.key)).toBeFocused();
      await expect(readout(editor, c.key)).toHaveText(c.shown);
    });
  }

  // A text that is no value of the control sends nothing, leaves the value as it was and
  // keeps the field open, marked invalid, until it is mended or left.
  const refused = [
    {key: "mix", texts: ["", "   ", "abc", "NaN", "Infinity", "-Infinity", "1e999", "12 34", "45 Hz", "1/8", "--3",
                         "0x10", "4 5 %", "1".repeat(41), "9".repeat(100000), "__proto__", "45 k%"]},
    {key: "env_attack", texts: ["350 m", "3 hz", "ms", "1 ks s"]},
    {key: "lfo_sync_rate", texts: ["8", "1/3", "1/8 x", "quarter", "1/8 dotted triplet"]},
    {key: "lfo_waveform", texts: ["s", "Ran>Sin 10%", "Sin>Squ 10%", "Sin>Tri 120%", "saw"]},
  ];
  for (const c of refused) {
    test(`texts ${c.key} refuses`, async ({editor}) => {
      const before = await readout(editor, c.key).textContent();
      await openByEnter(editor, c.key);
      await editor.clear();
      for (const text of c.texts) {
        await field(editor, c.key).fill(text);
        await editor.page.keyboard.press("Enter");
        await expect(field(editor, c.key), JSON.stringify(text.slice(0, 20))).toHaveAttribute("aria-invalid", "true");
      }
      await field(editor, c.key).press("a");  // mending the text takes the mark away
      await expect(field(editor, c.key)).not.toHaveAttribute("aria-invalid");
      await editor.page.keyboard.press("Escape");
      await expect(field(editor, c.key)).toHaveCount(0);
      await expect(readout(editor, c.key)).toHaveText(before);
      expect(await editor.gestures()).toEqual([]);
    });
  }

  // The field opens with the shown text: every text a control shows, across its travel,
  // reads back as a value showing the same text.
  test("every shown text reads back as itself", async ({editor}) => {
    const unread = await editor.page.evaluate(() => {
      const bad = [];
      YAWPA_PARAMS.filter((p) => !p.output && p.kind !== "toggle" && p.kind !== "bypass").forEach((p) => {
        for (let k = 0; k <= 40; ++k) {
          const shown = YawpaFormat.text(p, YawpaFormat.fromTravel(p, k / 40));
          const back = YawpaFormat.parse(p, shown);
          if (YawpaFormat.text(p, back) !== shown) bad.push(`${p.key}: ${shown} -> ${back}`);
        }
      });
      return bad;
    });
    expect(unread).toEqual([]);
  });

  test("Enter opens the field with the shown text selected, named for the control", async ({editor}) => {
    await editor.deliver(message("s", INDEX.env_attack, bitsOf(3.5)));
    await openByEnter(editor, "env_attack");
    await expect(editor.page.getByRole("textbox", {name: "Env attack value"})).toBeFocused();
    await expect(field(editor, "env_attack")).toHaveValue("3.5 ms");
    const selected = await field(editor, "env_attack").evaluate((e) => e.value.slice(e.selectionStart, e.selectionEnd));
    expect(selected).toBe("3.5 ms");
    // Typing replaces the selection; the field lies over the value it replaces.
    await editor.page.keyboard.type("7");
    await expect(field(editor, "env_attack")).toHaveValue("7");
    const [f, v] = [await field(editor, "env_attack").boundingBox(), await readout(editor, "env_attack").boundingBox()];
    expect(Math.abs((f.y + f.height / 2) - (v.y + v.height / 2))).toBeLessThan(2);
    expect(Math.abs((f.x + f.width / 2) - (v.x + v.width / 2))).toBeLessThan(2);
  });

  // Ways of leaving the field that send nothing; each leaves the value and the readout alone.
  const leaving = [
    {name: "Escape", open: "enter", leave: "escape", refocus: true},
    {name: "a click elsewhere", open: "dblclick", leave: "click", refocus: false},
    {name: "Tab", open: "dblclick", leave: "tab", refocus: false},
    {name: "Enter on the text as shown", open: "enter", leave: "enter", refocus: true, keep: true},
  ];
  for (const c of leaving) {
    test(`${c.name} leaves the field and sends nothing`, async ({editor}) => {
      await editor.deliver(message("s", INDEX.heel_sex, bitsOf(63.4)));
      await editor.clear();
      if (c.open === "enter") await openByEnter(editor, "heel_sex");
      else await readout(editor, "heel_sex").dblclick();
      await expect(field(editor, "heel_sex")).toBeFocused();
      if (!c.keep) await field(editor, "heel_sex").fill("20");
      if (c.leave === "escape") await editor.page.keyboard.press("Escape");
      if (c.leave === "enter") await editor.page.keyboard.press("Enter");
      if (c.leave === "tab") await editor.page.keyboard.press("Tab");
      if (c.leave === "click") await editor.page.locator("#filter-heading").click();
      await expect(field(editor, "heel_sex")).toHaveCount(0);
      if (c.refocus) await expect(editor.input("heel_sex")).toBeFocused();
      await expect(readout(editor, "heel_sex")).toHaveText("63 %");
      await expect(editor.input("heel_sex")).toHaveAttribute("aria-valuenow", String(Math.fround(63.4)));
      await editor.page.waitForTimeout(50);
      expect(await editor.gestures()).toEqual([]);
    });
  }

  test("the value's own keys stay in the field: arrows, Delete and Escape move nothing", async ({editor}) => {
    await openByEnter(editor, "mix");
    await editor.clear();
    for (const k of ["ArrowUp", "ArrowDown", "Home", "End", "Delete", "PageUp"]) await editor.page.keyboard.press(k);
    await editor.page.keyboard.press("Escape");
    expect(await editor.gestures()).toEqual([]);
  });
});

test.describe("resets by the mouse", () => {
  // The face resets on a double-click and on a Ctrl- or Alt-click, each one edit of the
  // default; a double-click on the value opens the field instead.
  const resets = [
    {how: "a double-click", act: (l) => l.dblclick()},
    {how: "a Ctrl-click", act: (l) => l.click({modifiers: ["Control"]})},
    {how: "an Alt-click", act: (l) => l.click({modifiers: ["Alt"]})},
    {how: "a Ctrl-double-click", act: (l) => l.dblclick({modifiers: ["Control"]}), twice: true},
  ];
  for (const c of resets) {
    test(`${c.how} on the face resets`, async ({editor}) => {
      await editor.deliver(message("s", INDEX.env_attack, bitsOf(3.5)));
      await editor.clear();
      await c.act(editor.input("env_attack"));
      const one = [m("b", "env_attack", 100), m("e", "env_attack", 100)];
      expect(await editor.gestures()).toEqual(c.twice ? one.concat(one) : one);
      await expect(readout(editor, "env_attack")).toHaveText("100 ms");
      await expect(field(editor, "env_attack")).toHaveCount(0);
    });
  }

  test("a double-click on the value opens the field and resets nothing", async ({editor}) => {
    await editor.deliver(message("s", INDEX.position, bitsOf(30)));
    await editor.clear();
    await readout(editor, "position").dblclick();
    await expect(editor.page.getByRole("textbox", {name: "Position value"})).toBeFocused();
    await expect(field(editor, "position")).toHaveValue("30 %");
    expect(await editor.gestures()).toEqual([]);
  });
});

// Drags on a knob's face, one move at a time; Shift held from the start when asked.
async function press(editor, key) {
  const box = await editor.input(key).boundingBox();
  const x = box.x + box.width / 2, y = box.y + box.height / 2;
  await editor.page.mouse.move(x, y);
  await editor.page.mouse.down();
  return (dy) => editor.page.mouse.move(x, y - dy);
}

test.describe("Escape during a drag", () => {
  const cases = [
    {name: "after moves it ends where it began", moves: [10, 20],
     sent: [m("b", "heel_sex", 55), m("s", "heel_sex", 60), m("e", "heel_sex", 50)]},
    {name: "before any move it sends nothing", moves: [], sent: []},
    {name: "after a return to the start it still ends there", moves: [20, 0],
     sent: [m("b", "heel_sex", 60), m("s", "heel_sex", 50), m("e", "heel_sex", 50)]},
  ];
  for (const c of cases) {
    test(c.name, async ({editor}) => {
      await editor.clear();
      const to = await press(editor, "heel_sex");
      for (const dy of c.moves) await to(dy);
      await editor.page.keyboard.press("Escape");
      await to(60);  // the rest of the drag moves nothing
      await editor.page.mouse.up();
      expect(await editor.gestures()).toEqual(c.sent);
      await expect(readout(editor, "heel_sex")).toHaveText("50 %");
      await expect(editor.input("heel_sex")).toHaveAttribute("aria-valuenow", "50");
    });
  }

  test("from an unknown value it ends at the default the drag started from", async ({editor}) => {
    await editor.deliver(message("s", INDEX.mix, 0x7fc00000));
    await editor.clear();
    const to = await press(editor, "mix");
    await to(-20);
    await editor.page.keyboard.press("Escape");
    await editor.page.mouse.up();
    expect(await editor.gestures()).toEqual([m("b", "mix", 90), m("e", "mix", 100)]);
  });
});

test.describe("fine moves read one more decimal", () => {
  // Shift held during a drag, before any move: the readout at once, and back on release.
  // Names stay names.
  const shown = [
    {key: "heel_sex", fine: "50.0 %", usual: "50 %"},
    {key: "env_attack", fine: "100.0 ms", usual: "100 ms"},
    {key: "lfo_free_rate", fine: "2.000 Hz", usual: "2.00 Hz"},
    {key: "lfo_skew", fine: "0.0", usual: "0"},
    {key: "lfo_sync_phase", fine: "0.0\u00b0", usual: "0\u00b0"},
    {key: "lfo_sync_rate", fine: "1/4", usual: "1/4"},
    {key: "lfo_waveform", fine: "Sine", usual: "Sine"},
  ];
  for (const c of shown) {
    test(`Shift in a drag on ${c.key}`, async ({editor}) => {
      await press(editor, c.key);
      await editor.page.keyboard.down("Shift");
      await expect(readout(editor, c.key)).toHaveText(c.fine);
      await editor.page.keyboard.up("Shift");
      await expect(readout(editor, c.key)).toHaveText(c.usual);
      await editor.page.mouse.up();
    });
  }

  test("a Shift-drag shows where it is, to the decimal, and the usual text after", async ({editor}) => {
    await editor.clear();
    const to = await press(editor, "heel_sex");
    await editor.page.keyboard.down("Shift");
    await to(6);
    await expect(readout(editor, "heel_sex")).toHaveText("50.3 %");
    await editor.page.mouse.up();
    await expect(readout(editor, "heel_sex")).toHaveText("50 %");  // the drag is over, Shift or not
    await editor.page.keyboard.up("Shift");
    expect((await editor.gestures()).map(valueOf).map((v) => v.toFixed(3))).toEqual(["50.300", "50.300"]);
  });

  test("a wheel turn reads fine while it lasts", async ({editor}) => {
    // Read in the same task as the notch: the gesture lasts only 300 ms after it.
    const during = await editor.input("mix").evaluate((e) => {
      e.dispatchEvent(new WheelEvent("wheel", {deltaY: 100, cancelable: true}));
      return e.parentNode.querySelector(".value").textContent;
    });
    expect(during).toBe("98.0 %");
    await expect(readout(editor, "mix")).toHaveText("98 %");
  });
});

test.describe("wheel notches", () => {
  // Notches dispatched in one burst, each of 100 pixels (a mouse's notch); the value after
  // each, from the gesture's messages. End to end: 50 on a continuous control, one note
  // value each on the sync rate, the shape stopping on its pure shapes.
  async function notches(editor, key, count, {shift = false, up = true} = {}) {
    await editor.clear();
    await editor.input(key).evaluate((e, a) => {
      for (let i = 0; i < a.count; ++i) {
        e.dispatchEvent(new WheelEvent("wheel", {deltaY: a.up ? -100 : 100, shiftKey: a.shift, cancelable: true}));
      }
    }, {count, shift, up});
    await expect.poll(async () => (await editor.gestures()).some((t) => t.startsWith("e "))).toBe(true);
    const sent = await editor.gestures();
    expect(sent[0].charAt(0)).toBe("b");
    expect(sent.slice(1, -1).every((t) => t.charAt(0) === "s")).toBe(true);
    return sent.slice(0, -1).map(valueOf);
  }

  const ends = [
    {key: "mix", from: 0, count: 50, to: 100, step: 2},
    {key: "lfo_bias", from: -100, count: 50, to: 100, step: 4},
    {key: "position", from: 100, count: 50, to: 0, step: -2, down: true},
    {key: "env_attack", from: 1, count: 50, to: 1000, ratio: Math.pow(1000, 1 / 50)},
    {key: "lfo_free_rate", from: 0.2, count: 50, to: 20, ratio: Math.pow(100, 1 / 50)},
    {key: "lfo_sync_phase", from: 0, count: 50, to: 360, step: 7.2},
    {key: "lfo_sync_rate", from: 1, count: 23, to: 24, step: 1},
  ];
  for (const c of ends) {
    test(`${c.key} goes end to end in ${c.count}`, async ({editor}) => {
      await editor.deliver(message("s", INDEX[c.key], bitsOf(c.from)));
      const values = await notches(editor, c.key, c.count + 5, {up: !c.down});  // past the end: it stays
      expect(values).toHaveLength(c.count);
      expect(values[c.count - 1]).toBe(c.to);
      const first = values[0];
      if (c.step !== undefined) expect(first - c.from).toBeCloseTo(c.step, 4);
      else expect(first / c.from).toBeCloseTo(c.ratio, 4);
    });
  }

  test("the shape stops on each pure shape on the way, and Shift passes them", async ({editor}) => {
    await editor.deliver(message("s", INDEX.lfo_waveform, bitsOf(1)));
    const values = await notches(editor, "lfo_waveform", 60);
    expect(values.filter((v) => Number.isInteger(v))).toEqual([2, 3, 4]);
    expect(values[values.length - 1]).toBe(4);
    expect(values[0]).toBeCloseTo(1.06, 5);  // a fiftieth of the travel
    await editor.deliver(message("s", INDEX.lfo_waveform, bitsOf(1.99)));
    const fine = await notches(editor, "lfo_waveform", 2, {shift: true});
    expect(fine[0]).toBeCloseTo(1.996, 5);
    expect(fine[1]).toBeCloseTo(2.002, 5);
  });

  const fine = [
    {key: "mix", from: 50, values: [50.2, 50.4]},
    {key: "lfo_sync_rate", from: 8, values: [9, 10]},  // a note value is the least step there is
  ];
  for (const c of fine) {
    test(`Shift: two notches on ${c.key}`, async ({editor}) => {
      await editor.deliver(message("s", INDEX[c.key], bitsOf(c.from)));
      const values = await notches(editor, c.key, 2, {shift: true});
      expect(values.map((v) => v.toFixed(4))).toEqual(c.values.map((v) => v.toFixed(4)));
    });
  }
});

test.describe("the field and assistive technology", () => {
  test.use({bypassCSP: true});  // the page's policy allows only its own scripts; the checker comes from outside
  test("an open field, valid or marked invalid, passes the accessibility check", async ({editor}) => {
    await editor.page.addScriptTag({path: require.resolve("axe-core/axe.min.js")});
    const serious = () => editor.page.evaluate(async () => {
      const r = await axe.run(document, {resultTypes: ["violations"], preload: false});
      return r.violations.filter((v) => v.impact === "serious" || v.impact === "critical")
          .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
    });
    await openByEnter(editor, "lfo_sync_rate");
    expect(await serious()).toEqual([]);
    await field(editor, "lfo_sync_rate").fill("1/3");
    await editor.page.keyboard.press("Enter");
    await expect(field(editor, "lfo_sync_rate")).toHaveAttribute("aria-invalid", "true");
    expect(await serious()).toEqual([]);
  });
});
