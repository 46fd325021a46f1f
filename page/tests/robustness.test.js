// The page opened on its own, as a developer previews it, and the page under a stream of
// malformed messages from the editor.
"use strict";
const base = require("@playwright/test");
const {test, expect, pageUrl} = require("./fixture");

base.test("opened without the editor, the page runs against its built-in stand-in host", async ({page}) => {
  const errors = [];
  page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(pageUrl);
  // The outputs animate: the LFO's phase moves once the LFO runs.
  await page.locator('.control[data-key="lfo_on"] [role=switch]').click();
  const phase = page.locator("#out-phase");
  const first = await phase.textContent();
  await expect(phase).not.toHaveText(first);
  // Values echo back: a key press lands, and the stand-in's echo does not undo it.
  const mix = page.locator('.control[data-key="mix"] [role=slider]');
  await mix.focus();
  await page.keyboard.press("PageDown");
  await page.waitForTimeout(100);
  await expect(mix).toHaveAttribute("aria-valuenow", "90");
  // Its news store answers: the read mark sticks.
  await page.locator("#news-open").click();
  await page.locator("#news-read").click();
  await expect(page.locator("#news-badge")).toBeHidden();
  base.expect(errors).toEqual([]);
});

// A small deterministic generator, so that a failure can be replayed.
function generator(seed) {
  let x = seed >>> 0;
  return () => {
    x = (x * 1664525 + 1013904223) >>> 0;
    return x / 4294967296;
  };
}

const fragments = ["s ", "m ", "kivoV1 ", "initNews ", "initLatest ", "initDone ", "syncNewsConflict ",
                   "syncLatestConflict ", "getNews ", "00000001 ", "0000001f", "7fc00000", "ffffffff", "-",
                   "{\"items\":[", "{\"id\":\"a\",\"title\":\"t\",\"link\":\"javascript:x\"}", "]}", "{\"seen\":1}",
                   "\u0000", "\n", "<b>", " ", "x", "\ud800", "1e999", "__proto__", "constructor"];

test("malformed messages from the editor never break the page or make it send malformed ones", async ({editor}) => {
  const random = generator(12345);
  const texts = [];
  const pick = (list) => list[Math.floor(random() * list.length)];
  const words = ["initNews", "initLatest", "initDone", "syncNewsConflict", "syncLatestConflict", "initSid"];
  const values = [null, 1, "", "x", [], {}, "javascript:alert(1)", "https://a.example/", "<img src=x>", 1e308];
  const item = () => ({id: pick(values), date: pick(values), title: pick(values), text: pick(values), link: pick(values)});
  for (let i = 0; i < 3000; ++i) {
    let t = "";
    const n = 1 + Math.floor(random() * 6);
    for (let k = 0; k < n; ++k) t += pick(fragments);
    // Half of them are store replies carrying records of the page's layout with hostile fields.
    if (random() < 0.5) {
      const body = random() < 0.5 ? {items: [item(), item(), pick(values)]} : {seen: pick(values)};
      t = `m kivoV1 ${pick(words)} ${random() < 0.8 ? "0000000a" : pick(fragments)} ${JSON.stringify(body)}` +
          (random() < 0.3 ? t : "");
    }
    texts.push(t);
  }
  await editor.page.evaluate((all) => all.forEach((t) => window.__deliver(t)), texts);
  await editor.page.evaluate(() => window.__deliver({not: "a string"}));
  await editor.page.waitForTimeout(100);
  const wellFormed = /^(g|[bse] [0-9a-f]{8} [0-9a-f]{8}|m kivoV1 (init yawpa|syncNews (-|[0-9a-f]{8}) [0-9a-f]{8} \{.*\}|syncLatest yawpa (-|[0-9a-f]{8}) [0-9a-f]{8} \{.*\})|p list)$/;
  const sent = await editor.sent();
  expect(sent.filter((t) => !wellFormed.test(t) || t.includes("\n"))).toEqual([]);
  // The panel still works.
  await editor.input("heel_sex").focus();
  await editor.clear();
  await editor.page.keyboard.press("Home");
  expect(await editor.gestures()).toEqual(["b 00000005 00000000", "e 00000005 00000000"]);
});

test("the pictures follow a resized window at its pixel density", async ({editor}) => {
  await editor.page.setViewportSize({width: 1200, height: 1100});
  await expect.poll(() => editor.page.locator("#response").evaluate((c) => c.width === c.clientWidth && c.width > 700))
      .toBe(true);
});
