// Help where it is needed: the page's own bubble tells what a control does when it is hovered
// or has the keyboard focus, inside the window and beside (never over) the control, out of
// the way of a gesture; screen readers hear the same text once as the description; the
// header's tips button opens its line; and the pedal's value never reads as an end's label.
"use strict";
const {test, expect, message, bitsOf} = require("./fixture");

// Where the bubble is against its control and the window, and what it says.
function bubbleState(key) {
  const b = document.getElementById("tooltip");
  if (b.hidden) return {shown: false};
  const r = b.getBoundingClientRect();
  const c = document.querySelector(`.control[data-key="${key}"]`).getBoundingClientRect();
  const w = document.documentElement.clientWidth, h = document.documentElement.clientHeight;
  return {
    shown: true, role: b.getAttribute("role"), text: b.textContent,
    inside: r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h,
    covers: Math.min(r.right, c.right) - Math.max(r.left, c.left) > 0.5 &&
            Math.min(r.bottom, c.bottom) - Math.max(r.top, c.top) > 0.5,
  };
}

const bubble = (editor, key) => editor.page.evaluate(bubbleState, key);
const helpOf = (editor, key) => editor.page.evaluate((k) => YawpaHelp.text(k), key);

test("every input control has a help text of its own, told once as its description and never as a title",
     async ({editor}) => {
  const keys = await editor.page.evaluate(() => YAWPA_PARAMS.filter((p) => !p.output)
      .map((p) => [p.key, p.title, YawpaControls.byIndex(p.index).kind !== "switch"]));
  const texts = [];
  for (const [key, title] of keys) {
    const text = await helpOf(editor, key);
    expect(text.length, key).toBeGreaterThan(20);
    expect(text, key).not.toContain(title);
    texts.push(text);
  }
  expect(new Set(texts).size).toBe(texts.length);
  expect(await editor.page.locator("[title]").count()).toBe(0);
  // The mid setting, the LFO and the envelope start off: their sliders add the part's note
  // (their switches still apply).
  const notes = {mid: "Off: the mid setting does not apply.", lfo: "Off: the LFO does not move the pedal.",
                 env: "Off: the envelope does not move the pedal."};
  for (const [key, , slider] of keys) {
    const text = await helpOf(editor, key);
    const part = slider && Object.keys(notes).find((p) => key.startsWith(p + "_"));
    await expect(editor.input(key), key).toHaveAccessibleDescription(part ? text + " " + notes[part] : text);
  }
  for (const index of [7, 18, 27]) await editor.deliver(message("s", index, bitsOf(1)));
  for (const key of ["mid_age", "lfo_skew", "env_attack"]) {
    await expect(editor.input(key)).toHaveAccessibleDescription(await helpOf(editor, key));
  }
});

// A table of controls across the panel: the bubble appears after a rest of the pointer and
// goes with it; what it says is the control's help.
const hovered = [
  {key: "toe_jaw", says: /first formant.*toe/},
  {key: "heel_sex", says: /female.*heel/},
  {key: "lfo_skew", says: /rise and fall/},
  {key: "lfo_bias", says: /toward the toe/},
  {key: "bypass", says: /dry signal/},
  {key: "env_release", says: /falls back/},
];
for (const c of hovered) {
  test(`hovering ${c.key} shows its help beside it`, async ({editor}) => {
    await editor.input(c.key).hover();
    expect((await bubble(editor, c.key)).shown).toBe(false);  // not at once: a pointer passing by shows nothing
    await expect.poll(() => bubble(editor, c.key)).toMatchObject({shown: true, role: "tooltip", inside: true, covers: false});
    expect((await bubble(editor, c.key)).text).toMatch(c.says);
    await editor.page.mouse.move(1, 1);
    expect((await bubble(editor, c.key)).shown).toBe(false);
  });
}

// Keyboard focus shows the bubble at once, for every control in Tab order, at the smallest
// window and the default one: the controls at the right edge (bypass, the envelope's) and
// at the bottom (the LFO's and the envelope's knobs) included.
for (const [width, height] of [[500, 480], [700, 677]]) {
  test.describe(`at ${width} by ${height}`, () => {
    test.use({viewport: {width, height}});
    test("each focused control's bubble stays inside the window, off the control", async ({editor}) => {
      const keys = await editor.page.evaluate(() => YawpaControls.all().map((c) => c.param.key));
      const seen = [];
      for (let i = 0; i < keys.length + 6; ++i) {  // and the preset bar's, the tips and news buttons
        await editor.page.keyboard.press("Tab");
        const key = await editor.page.evaluate(() => {
          const c = document.activeElement.closest(".control");
          return c ? c.dataset.key : null;
        });
        if (!key) continue;  // a button of the header
        seen.push(key);
        const b = await bubble(editor, key);
        expect(b, key).toMatchObject({shown: true, inside: true, covers: false, text: await helpOf(editor, key)});
      }
      expect(seen.sort()).toEqual(keys.slice().sort());
    });
  });
}

test("a gesture hides the bubble and keeps it away; Escape hides it too", async ({editor}) => {
  const page = editor.page;
  const box = await editor.input("heel_tongue").boundingBox();
  const x = box.x + box.width / 2, y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await expect.poll(async () => (await bubble(editor, "heel_tongue")).shown).toBe(true);
  await page.mouse.down();
  await page.mouse.move(x, y - 30, {steps: 5});
  expect((await bubble(editor, "heel_tongue")).shown).toBe(false);
  await page.waitForTimeout(700);  // longer than the hover delay: nothing comes back mid-drag
  expect((await bubble(editor, "heel_tongue")).shown).toBe(false);
  await page.mouse.up();
  expect((await editor.gestures())[0]).toMatch(/^b 00000003 /);
  // A press within the hover delay cancels the bubble still to come.
  await page.mouse.move(1, 1);
  const mix = await editor.input("mix").boundingBox();
  await page.mouse.move(mix.x + mix.width / 2, mix.y + mix.height / 2);
  await page.mouse.down();
  await page.waitForTimeout(700);
  expect((await bubble(editor, "mix")).shown).toBe(false);
  await page.mouse.up();
  // Keyboard: the focus shows it, Escape hides it and leaves the focus where it was.
  await page.mouse.move(1, 1);
  await editor.input("lfo_amount").focus();
  await page.keyboard.press("Shift+Tab");
  await page.keyboard.press("Tab");
  expect((await bubble(editor, "lfo_amount")).shown).toBe(true);
  await page.keyboard.press("Escape");
  expect((await bubble(editor, "lfo_amount")).shown).toBe(false);
  await expect(editor.input("lfo_amount")).toBeFocused();
});

test("the pedal's value stands apart from its ends' names", async ({editor}) => {
  const pedal = editor.control("position");
  const layout = await pedal.evaluate((root) => {
    const top = (s) => root.querySelector(s).getBoundingClientRect();
    // Each shown text once: from the visible elements that hold no other element (a drawn
    // number's canvas holds its text as fallback content).
    const texts = Array.from(root.querySelectorAll("*"))
        .filter((e) => !e.childElementCount && e.checkVisibility({opacityProperty: true}))
        .map((e) => (e.localName === "canvas" ? e.textContent : e.innerText).replace(/\s+/g, " ").trim()).filter(Boolean);
    return {texts, value: top(".value"), track: top(".pedal-track"), toe: top(".label.toe"), heel: top(".label.heel")};
  });
  expect(layout.texts).toEqual(["Position", "50 %", "\u2192 \u2014", "TOE", "HEEL"]);
  expect(await pedal.innerText()).not.toMatch(/(heel|toe)\s*\d/i);
  expect(layout.value.bottom).toBeLessThanOrEqual(layout.toe.top);
  expect(layout.toe.bottom).toBeLessThanOrEqual(layout.track.top + 0.5);
  expect(layout.heel.top).toBeGreaterThanOrEqual(layout.track.bottom - 0.5);
  // Read aloud: where the modulation has the pedal, whether a MIDI pedal has it (a meter read
  // even while its light is out), then the ends around one slider that says its own name and
  // value.
  expect(await pedal.ariaSnapshot()).toBe(
      '- meter "Modulated position": \u2192 \u2014\n- meter "MIDI pedal"\n- text: Toe\n- slider "Position"\n- text: Heel');
  await expect(editor.input("position")).toHaveAttribute("aria-valuetext", "50 percent");
});

test("the tips button opens one line of usage tips, and Escape or a press elsewhere closes it", async ({editor}) => {
  const page = editor.page;
  const button = page.getByRole("button", {name: "Usage tips"});
  const line = page.locator("#usage-tips");
  await expect(button).toHaveAttribute("aria-expanded", "false");
  await expect(line).toBeHidden();
  await button.click();
  await expect(button).toHaveAttribute("aria-expanded", "true");
  await expect(line).toBeVisible();
  for (const tip of ["Drag up or down", "Shift", "wheel", "arrow keys", "double-click", "Delete",
                     "Ctrl- or Alt-click", "Enter to type a value"]) {
    await expect(line).toContainText(tip);
  }
  // Whole and inside the window.
  const fit = await line.evaluate((e) => {
    const r = e.getBoundingClientRect();
    return {inside: r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight,
            whole: e.scrollWidth <= e.clientWidth + 1 && e.scrollHeight <= e.clientHeight + 1};
  });
  expect(fit).toEqual({inside: true, whole: true});
  await page.keyboard.press("Escape");
  await expect(line).toBeHidden();
  await button.click();
  await expect(line).toBeVisible();
  await page.mouse.click(300, 600);
  await expect(line).toBeHidden();
  await expect(button).toHaveAttribute("aria-expanded", "false");
});
