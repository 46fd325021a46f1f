// The preset bar and A/B against a stand-in preset store: the gestures a choice sends, the
// mark, stepping, the store's requests and replies, hostile lists, and the menu by keyboard.
"use strict";
const {test, expect, message, bitsOf} = require("./fixture");

// The bank and the parameters as the page has them: the tests hold the page to its own
// generated bank, whatever presets it ships.
async function bank(editor) {
  return editor.page.evaluate(() => ({presets: YAWPA_FACTORY_PRESETS, params: YAWPA_PARAMS.filter((p) => !p.output)}));
}

// The gestures that setting `values` (by key) over `from` (by key) must send: one "b", "e"
// per input whose single-precision value differs, in index order, bypass never.
function expectedGestures(params, from, values) {
  const out = [];
  for (const p of params) {
    if (p.kind === "bypass" || !(p.key in values)) continue;
    const v = Math.fround(values[p.key]);
    if (v === Math.fround(from[p.key])) continue;
    out.push(message("b", p.index, bitsOf(v)), message("e", p.index, bitsOf(v)));
  }
  return out;
}

const defaults = (params) => Object.fromEntries(params.map((p) => [p.key, p.def]));
const bar = (editor) => ({
  name: editor.page.locator("#preset-name"), mark: editor.page.locator("#preset-mark"),
  open: editor.page.locator("#preset-open"), menu: editor.page.locator("#preset-menu"),
  field: editor.page.locator("#preset-field"), ok: editor.page.locator("#preset-ok"),
  error: editor.page.locator("#preset-error"),
});
const menuItem = (editor, name) => editor.page.getByRole("menuitemradio", {name, exact: true})
    .or(editor.page.getByRole("menuitem", {name, exact: true}));
const presetRequests = async (editor) => (await editor.sent()).filter((t) => t.startsWith("p "));

async function pick(editor, name) {
  await bar(editor).open.click();
  await menuItem(editor, name).click();
}

// Values of a user preset, as the page holds them (single precision): the defaults with
// some changes.
function userValues(params, changes) {
  const v = Object.fromEntries(params.map((p) => [p.key, Math.fround(p.def)]));
  delete v.bypass;
  return Object.assign(v, changes);
}

test.describe("choosing a factory preset", () => {
  test("sends one complete gesture per differing value, nothing for equal ones, and never bypass", async ({editor}) => {
    const {presets, params} = await bank(editor);
    expect(presets.length).toBeGreaterThan(1);
    await editor.deliver(message("s", 31, bitsOf(1)));  // bypass on: a preset leaves it so
    await editor.clear();
    const first = presets[0];
    await pick(editor, first.name);
    const expected = expectedGestures(params, defaults(params), first.values);
    expect(expected.length).toBeGreaterThan(0);
    expect(await editor.gestures()).toEqual(expected);
    await expect(bar(editor).name).toHaveText(first.name);
    await expect(bar(editor).mark).toBeHidden();
    // The same again: every value is equal already.
    await editor.clear();
    await pick(editor, first.name);
    expect(await editor.gestures()).toEqual([]);
    // Another one: only what differs from the first.
    await pick(editor, presets[1].name);
    expect(await editor.gestures()).toEqual(expectedGestures(params, first.values, presets[1].values));
    await expect(editor.control("bypass").locator("[role=switch]")).toHaveAttribute("aria-checked", "true");
  });

  test("is marked modified while a value differs, and not for bypass", async ({editor}) => {
    const {presets, params} = await bank(editor);
    const first = presets[0];
    await pick(editor, first.name);
    const b = bar(editor);
    await expect(b.open).toHaveAccessibleName(`Preset: ${first.name}`);
    const mix = params.find((p) => p.key === "mix");
    const other = first.values.mix === 50 ? 60 : 50;
    await editor.deliver(message("s", mix.index, bitsOf(other)));
    await expect(b.mark).toBeVisible();
    await expect(b.open).toHaveAccessibleName(`Preset: ${first.name}, modified`);
    await editor.deliver(message("s", mix.index, bitsOf(first.values.mix)));
    await expect(b.mark).toBeHidden();
    await editor.deliver(message("s", 31, bitsOf(1)));
    await expect(b.mark).toBeHidden();
    // An unknown value (NaN from the host) differs from every preset.
    await editor.deliver(message("s", mix.index, 0x7fc00000));
    await expect(b.mark).toBeVisible();
  });
});

test("values the host sets that are exactly a preset's show it by name, and a change then marks it", async ({editor}) => {
  // As when the host loads a factory preset from its own menu: every value arrives from it.
  const {presets, params} = await bank(editor);
  const loaded = presets[presets.length - 1];
  const b = bar(editor);
  await expect(b.open).toHaveAccessibleName("Preset: Init");
  for (const p of params) {
    if (p.key in loaded.values) await editor.deliver(message("s", p.index, bitsOf(loaded.values[p.key])));
  }
  await expect(b.open).toHaveAccessibleName(`Preset: ${loaded.name}`);
  await expect(b.mark).toBeHidden();
  const mix = params.find((p) => p.key === "mix");
  await editor.deliver(message("s", mix.index, bitsOf(loaded.values.mix === 50 ? 60 : 50)));
  await expect(b.open).toHaveAccessibleName(`Preset: ${loaded.name}, modified`);
  expect(await editor.gestures()).toEqual([]);
});

test.describe("with a store", () => {
  const store = (params) => ({presets: [
    {id: "Zed.vstpreset", name: "Zed", values: userValues(params, {mix: 40})},
    {id: "Broken.vstpreset", name: "Broken", unusable: "malformed"},
  ]});
  // The store's presets need the parameters' defaults, which the page knows; the fixture's
  // option takes them from the generated table.
  const params = require("fs").readFileSync(require("path").join(process.env.YAWPA_PAGE_SITE, "params.js"), "utf8");
  const table = new Function(params + "; return YAWPA_PARAMS;")().filter((p) => !p.output);
  test.use({presetStore: store(table)});

  test("previous and next step through the bank, then the user's usable presets, around the ends", async ({editor}) => {
    const {presets} = await bank(editor);
    const order = presets.map((p) => p.name).concat(["Zed"]);
    const b = bar(editor);
    await expect(b.name).toHaveText("Init");
    await expect.poll(() => presetRequests(editor)).toEqual(["p list"]);
    for (const name of order.concat([order[0]])) {
      await editor.page.locator("#preset-next").click();
      await expect(b.name).toHaveText(name);
    }
    for (const name of order.slice().reverse()) {
      await editor.page.locator("#preset-prev").click();
      await expect(b.name).toHaveText(name);
    }
    await editor.clear();
    await editor.page.locator("#preset-prev").click();  // from the first, around to Zed
    await expect(b.name).toHaveText("Zed");
    expect(await editor.gestures()).toEqual(expectedGestures(table, presets[0].values, store(table).presets[0].values));
  });

  test("save, overwrite, rename and delete send exactly their requests and follow the replies", async ({editor}) => {
    const page = editor.page, b = bar(editor);
    await expect.poll(() => presetRequests(editor)).toEqual(["p list"]);
    await editor.deliver(message("s", 1, bitsOf(25)));  // mix at 25
    const live = userValues(table, {mix: 25});
    const sentBody = async (word) => {
      const last = (await presetRequests(editor)).filter((t) => t.startsWith(`p ${word} `)).pop();
      return last && JSON.parse(last.slice(word.length + 3));
    };

    await editor.clear();
    await b.open.click();
    await menuItem(editor, "Save\u2026").click();
    await expect(b.field).toBeFocused();
    await b.field.fill("  My Wah ");
    await page.keyboard.press("Enter");
    await expect(b.name).toHaveText("My Wah");
    expect(await presetRequests(editor)).toEqual([expect.stringMatching(/^p save /), "p list"]);
    expect(await sentBody("save")).toEqual({name: "My Wah", values: live, overwrite: false});
    await expect(b.open).toBeFocused();

    // The same name again: asked first, then overwritten.
    await editor.deliver(message("s", 1, bitsOf(30)));
    await editor.clear();
    await b.open.click();
    await menuItem(editor, "Save\u2026").click();
    await expect(b.field).toHaveValue("My Wah");
    await page.keyboard.press("Enter");
    await expect(page.locator("#preset-dialog-title")).toHaveText("\u201cMy Wah\u201d exists. Overwrite it?");
    expect(await presetRequests(editor)).toEqual([]);
    await b.ok.click();
    await expect.poll(() => presetRequests(editor)).toEqual([expect.stringMatching(/^p save /), "p list"]);
    expect(await sentBody("save")).toEqual({name: "My Wah", values: userValues(table, {mix: 30}), overwrite: true});
    await expect(b.mark).toBeHidden();

    await editor.clear();
    await b.open.click();
    await menuItem(editor, "Rename\u2026").click();
    await b.field.fill("Wah Two");
    await page.keyboard.press("Enter");
    await expect(b.name).toHaveText("Wah Two");
    expect(await presetRequests(editor)).toEqual([`p rename ${JSON.stringify({id: "My Wah.vstpreset", name: "Wah Two"})}`, "p list"]);
    await b.open.click();
    await expect(menuItem(editor, "Wah Two")).toHaveAttribute("aria-checked", "true");
    await expect(menuItem(editor, "My Wah")).toHaveCount(0);

    await editor.clear();
    await menuItem(editor, "Delete\u2026").click();
    await expect(page.locator("#preset-dialog-title")).toHaveText("Delete \u201cWah Two\u201d?");
    await b.ok.click();
    await expect.poll(() => presetRequests(editor)).toEqual([`p delete ${JSON.stringify({id: "Wah Two.vstpreset"})}`, "p list"]);
    await expect(b.name).toHaveText("\u2014");
    expect((await editor.presets()).presets.map((e) => e.name)).toEqual(["Zed", "Broken"]);
    await b.open.click();
    await expect(menuItem(editor, "Wah Two")).toHaveCount(0);
    await expect(menuItem(editor, "Rename\u2026")).toHaveAttribute("aria-disabled", "true");
    expect(await editor.gestures()).toEqual([]);  // none of it touched a value
  });

  test("an unusable preset is listed as such and never applied", async ({editor}) => {
    const b = bar(editor);
    await b.open.click();
    const broken = menuItem(editor, "Broken (unusable: malformed)");
    await expect(broken).toHaveAttribute("aria-disabled", "true");
    await editor.clear();
    await broken.dispatchEvent("click");
    await broken.focus();
    await editor.page.keyboard.press("Enter");
    expect(await editor.gestures()).toEqual([]);
    await expect(b.name).toHaveText("Init");
  });
});

test.describe("an error reply", () => {
  test.use({presetStore: {presets: [], fail: {save: "io"}}});
  test("shows an error and changes nothing", async ({editor}) => {
    const b = bar(editor);
    await expect.poll(() => presetRequests(editor)).toEqual(["p list"]);
    await editor.clear();
    await b.open.click();
    await menuItem(editor, "Save\u2026").click();
    await b.field.fill("Mine");
    await editor.page.keyboard.press("Enter");
    await expect(b.error).toHaveText("Could not save the preset: the preset folder could not be written.");
    await expect(b.name).toHaveText("Init");
    await editor.page.waitForTimeout(100);
    expect(await presetRequests(editor)).toEqual([expect.stringMatching(/^p save \{"name":"Mine",/)]);
    expect(await editor.gestures()).toEqual([]);
    // Replies nobody asked for change nothing either.
    await editor.page.keyboard.press("Escape");
    await editor.deliver('p saved {"id":"x.vstpreset","name":"Sneaky"}');
    await editor.deliver('p deleted {"id":"x.vstpreset"}');
    await expect(b.name).toHaveText("Init");
    expect(await presetRequests(editor)).toHaveLength(1);
  });
});

test.describe("no store", () => {
  test("the menu holds the factory bank and no saving, renaming or deleting", async ({editor}) => {
    const {presets} = await bank(editor);
    await bar(editor).open.click();
    await expect(editor.page.getByRole("menuitemradio")).toHaveCount(presets.length);
    const categories = [...new Set(presets.map((p) => p.category))];
    for (const c of categories) await expect(editor.page.getByRole("group", {name: c})).toBeVisible();
    await expect(editor.page.getByRole("menuitem")).toHaveText(["Copy A to B"]);
  });
});

test.describe("a hostile list", () => {
  const params = require("fs").readFileSync(require("path").join(process.env.YAWPA_PAGE_SITE, "params.js"), "utf8");
  const table = new Function(params + "; return YAWPA_PARAMS;")().filter((p) => !p.output);
  const good = userValues(table, {mix: 10});
  const without = (key) => { const v = {...good}; delete v[key]; return v; };
  const entries = [
    {id: "good", name: "Good", values: {...good, bypass: 1}},  // bypass ignored, never applied
    {id: "ctl", name: "Bad\u0007name", values: good},
    {id: "range", name: "Range", values: {...good, mix: 101}},
    {id: "missing", name: "Missing", values: without("env_release")},
    {id: "text", name: "Text", values: {...good, mix: "10"}},
    {id: "reason", name: "Newer", unusable: "newer format"},
    {name: "No id", values: good},
    {id: "good", name: "Duplicate", values: good},
    "not an entry", null, 42,
  ];
  const filler = Array.from({length: 3000}, (_, i) => ({id: `f${i}`, name: `Filler ${String(i).padStart(4, "0")}`, unusable: "x"}));
  test.use({presetStore: {presets: [], listText: JSON.stringify({presets: entries.concat(filler)})}});

  test("lists what fails its check as unusable, drops what has no id, and applies only the good", async ({editor}) => {
    const b = bar(editor);
    await b.open.click();
    const user = editor.page.getByRole("group", {name: "User"}).getByRole("menuitemradio");
    await expect(user.filter({hasText: /^(Good|Bad|Range|Missing|Text|Newer)/})).toHaveText([
      "Bad\ufffdname (unusable: invalid name)", "Good", "Missing (unusable: invalid values)",
      "Newer (unusable: newer format)", "Range (unusable: invalid values)", "Text (unusable: invalid values)",
    ]);
    // The list's first thousand entries, five of them dropped.
    await expect(user).toHaveCount(995);
    await expect(editor.page.getByRole("menuitemradio", {name: /No id|Duplicate/})).toHaveCount(0);
    await editor.clear();
    await menuItem(editor, "Good").click();
    expect(await editor.gestures()).toEqual([message("b", 1, bitsOf(10)), message("e", 1, bitsOf(10))]);
    // Malformed lists afterwards are ignored: the good one stays.
    for (const text of ["p list {", "p list []", 'p list {"presets": 5}', "p list", "p " + "x".repeat(10)]) {
      await editor.deliver(text);
    }
    await b.open.click();
    await expect(menuItem(editor, "Good")).toHaveAttribute("aria-checked", "true");
  });
});

test.describe("A/B", () => {
  test("switching sends the differing values as gestures, and copy A to B", async ({editor}) => {
    const ab = editor.page.locator("#ab-switch");
    const mix = (v) => [message("b", 1, bitsOf(v)), message("e", 1, bitsOf(v))];
    await expect(ab).toHaveAccessibleName("Settings A; switch to B");
    await editor.deliver(message("s", 1, bitsOf(70)));
    await editor.clear();
    await ab.click();  // B starts as a copy of A
    await expect(ab).toHaveAccessibleName("Settings B; switch to A");
    expect(await editor.gestures()).toEqual([]);
    await editor.deliver(message("s", 1, bitsOf(20)));
    await editor.deliver(message("s", 31, bitsOf(1)));  // bypass is no setting of a slot
    await ab.click();
    expect(await editor.gestures()).toEqual(mix(70));
    await editor.clear();
    await ab.click();
    expect(await editor.gestures()).toEqual(mix(20));
    // On B: copying A to B applies A's settings to the live B.
    await editor.clear();
    await pick(editor, "Copy A to B");
    expect(await editor.gestures()).toEqual(mix(70));
    // On A: B gets A's settings, and switching then sends nothing.
    await ab.click();
    await editor.deliver(message("s", 1, bitsOf(55)));
    await pick(editor, "Copy A to B");
    await editor.clear();
    await ab.click();
    expect(await editor.gestures()).toEqual([]);
  });
});

test.describe("the menu by keyboard", () => {
  test.use({presetStore: {presets: []}});
  test("opens, moves, chooses and closes with the keys it takes from the page, focus returning", async ({editor}) => {
    const {presets} = await bank(editor);
    const page = editor.page, b = bar(editor);
    // What reaches the window, and whether it was taken: keys the page leaves go to the host.
    await page.evaluate(() => {
      window.__keys = [];
      window.addEventListener("keydown", (e) => window.__keys.push([e.key, e.defaultPrevented]));
    });
    const focusedText = () => page.evaluate(() => document.activeElement.textContent);
    await b.open.focus();
    await page.keyboard.press("Enter");
    await expect(b.menu).toBeVisible();
    await expect(b.open).toHaveAttribute("aria-expanded", "true");
    expect(await focusedText()).toBe(presets[0].name);
    await page.keyboard.press("ArrowDown");
    expect(await focusedText()).toBe(presets[1].name);
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("ArrowUp");  // around to the last item
    expect(await focusedText()).toBe("Delete\u2026");
    await page.keyboard.press("Home");
    await page.keyboard.press("Escape");
    await expect(b.menu).toBeHidden();
    await expect(b.open).toBeFocused();
    await editor.clear();
    await page.keyboard.press("ArrowDown");  // opens it too
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await expect(b.menu).toBeHidden();
    await expect(b.open).toBeFocused();
    await expect(b.name).toHaveText(presets[1].name);
    expect((await editor.gestures()).length).toBeGreaterThan(0);
    // The save dialog's field keeps its typing and its Enter and Escape from the page.
    await page.keyboard.press("Enter");
    await page.keyboard.press("End");
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("Enter");
    await expect(b.field).toBeFocused();
    await page.keyboard.type("ab");
    await page.keyboard.press("Escape");
    await expect(b.field).toBeHidden();
    await expect(b.open).toBeFocused();
    const keys = await page.evaluate(() => window.__keys);
    expect(keys.filter(([, taken]) => !taken)).toEqual([]);
  });
});

test.describe("at the smallest window", () => {
  test.use({viewport: {width: 500, height: 480}, presetStore: {presets: []}});
  test("a long name keeps the header in its row, and the menu and dialog inside the window", async ({editor}) => {
    const page = editor.page, b = bar(editor);
    const long = "W".repeat(64);
    await expect.poll(() => presetRequests(editor)).toEqual(["p list"]);
    await b.open.click();
    await menuItem(editor, "Save\u2026").click();
    await b.field.fill(long);
    await page.keyboard.press("Enter");
    await expect(b.name).toHaveText(long);
    await expect(b.open).toHaveAccessibleName(`Preset: ${long}`);
    const header = await page.locator("header").boundingBox();
    const boxes = await page.locator("header h1, #preset-bar > button, .top-controls, .news-item").evaluateAll(
        (es) => es.map((e) => { const r = e.getBoundingClientRect(); return {id: e.id || e.className || e.tagName, l: r.left, r: r.right, t: r.top, b: r.bottom}; }));
    for (const x of boxes) {
      expect(x.l, x.id).toBeGreaterThanOrEqual(header.x);
      expect(x.r, x.id).toBeLessThanOrEqual(header.x + header.width);
      if (x.id === "H1") continue;  // the title's line box is the header's own business
      expect(x.t, x.id).toBeGreaterThanOrEqual(header.y);
      expect(x.b, x.id).toBeLessThanOrEqual(header.y + header.height);
    }
    for (let i = 1; i < boxes.length; ++i) expect(boxes[i].l, boxes[i].id).toBeGreaterThanOrEqual(boxes[i - 1].r);
    // The title on one line: its subtitle not pushed under it.
    const title = await page.locator("h1").evaluate((h) => {
      const sub = h.querySelector(".subtitle");
      return {lines: sub.getClientRects().length, below: sub.getBoundingClientRect().top - h.getBoundingClientRect().top,
              height: h.getBoundingClientRect().height};
    });
    expect(title.lines).toBe(1);
    expect(title.below).toBeLessThan(title.height / 2);
    for (const [opener, panel] of [["Save\u2026", "#preset-dialog"], [null, "#preset-menu"]]) {
      await b.open.click();
      if (opener) await menuItem(editor, opener).click();
      const box = await page.locator(panel).boundingBox();
      expect(box.x).toBeGreaterThanOrEqual(0);
      expect(box.x + box.width).toBeLessThanOrEqual(500);
      expect(box.y + box.height).toBeLessThanOrEqual(480);
      const small = await page.locator(`${panel} button, ${panel} [role^=menuitem], ${panel} input`).evaluateAll(
          (es) => es.filter((e) => e.getClientRects().length)
              .filter((e) => { const r = e.getBoundingClientRect(); return r.height < 24 || parseFloat(getComputedStyle(e).fontSize) < 10; })
              .map((e) => e.textContent));
      expect(small).toEqual([]);
      await page.keyboard.press("Escape");
    }
  });
});

test.describe("axe-core", () => {
  test.use({bypassCSP: true, presetStore: {presets: [{id: "x", name: "Broken", unusable: "malformed"}]}});
  test("finds nothing serious with the preset menu or its dialog open", async ({editor}) => {
    const page = editor.page;
    await page.addScriptTag({path: require.resolve("axe-core/axe.min.js")});
    await expect(page.locator("#preset-open")).toBeVisible();
    await expect.poll(() => presetRequests(editor)).toEqual(["p list"]);
    for (const state of ["menu", "dialog"]) {
      await page.locator("#preset-open").click();
      if (state === "dialog") await menuItem(editor, "Save\u2026").click();
      const result = await page.evaluate(() => axe.run(document, {resultTypes: ["violations"], preload: false}));
      const serious = result.violations.filter((v) => v.impact === "serious" || v.impact === "critical")
          .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
      expect(serious, state).toEqual([]);
      await page.keyboard.press("Escape");
    }
  });
});
