// The news panel against a stand-in store that keeps the store's compare-and-replace rules.
"use strict";
const {test, expect} = require("./fixture");

const record = (tag, items) => `${tag} ${JSON.stringify({items})}`;
const later = {id: "korvo-2027-01", date: "2027-01-10", title: "A newer note", text: "From another product.",
               link: "https://korvo.digital/2027"};

async function syncs(editor) {
  return (await editor.sent()).filter((t) => t.startsWith("m kivoV1 sync"));
}

// The news shows in a panel that opens from its header item.
async function openNews(page) {
  await page.locator("#news-open").click();
  await expect(page.locator("#news")).toBeVisible();
}

test.describe("an empty store", () => {
  test("gets the page's own news, stored only if still empty", async ({editor}) => {
    await expect(editor.page.locator("#news-title")).toHaveText(/^Yawpa /);
    await expect.poll(() => syncs(editor)).toHaveLength(1);
    const [sync] = await syncs(editor);
    expect(sync).toMatch(/^m kivoV1 syncNews - 00000001 \{"items":\[\{"id":"yawpa-/);
    expect((await editor.stored()).news).toBe(sync.slice("m kivoV1 syncNews - ".length));
    expect(sync).not.toContain("\n");
  });
});

test.describe("a store holding newer news", () => {
  test.use({store: {news: record("0000002a", [later]), latest: null}});
  test("shows the newest first and adds its own under the stored tag", async ({editor}) => {
    await expect(editor.page.locator("#news-title")).toHaveText("A newer note");
    await expect(editor.page.locator("#news-count")).toHaveText("1 / 2");
    await expect.poll(() => syncs(editor)).toHaveLength(1);
    const stored = (await editor.stored()).news;
    expect(stored.slice(0, 9)).toBe("0000002b ");
    expect(JSON.parse(stored.slice(9)).items.map((i) => i.id)).toEqual(["korvo-2027-01", expect.stringMatching(/^yawpa-/)]);
    await openNews(editor.page);
    await editor.page.locator("#news-next").click();
    await expect(editor.page.locator("#news-title")).toHaveText(/^Yawpa /);
  });
});

test.describe("a conflict", () => {
  // Another editor stores its news between this page's init and its first sync.
  test.use({store: {news: null, latest: null, meanwhile: record("00000007", [later])}});
  test("is merged and retried with the winner's tag", async ({editor}) => {
    await expect.poll(() => syncs(editor)).toHaveLength(2);
    const [first, retry] = await syncs(editor);
    expect(first).toMatch(/^m kivoV1 syncNews - /);
    expect(retry).toMatch(/^m kivoV1 syncNews 00000007 00000008 /);
    const stored = (await editor.stored()).news;
    expect(JSON.parse(stored.slice(9)).items.map((i) => i.id)).toEqual(["korvo-2027-01", expect.stringMatching(/^yawpa-/)]);
    await expect(editor.page.locator("#news-title")).toHaveText("A newer note");
  });
});

test.describe("the read mark", () => {
  test.use({store: {news: null, latest: null, latestMeanwhile: '00000003 {"seen":"something-older"}'}});
  test("is written by compare-and-replace into the page's folder, also after a conflict", async ({editor}) => {
    await expect(editor.page.locator("#news-badge")).toHaveText("New");
    await openNews(editor.page);
    await editor.page.locator("#news-read").click();
    await expect(editor.page.locator("#news-badge")).toBeHidden();
    await expect.poll(async () => (await syncs(editor)).filter((t) => t.includes("syncLatest"))).toEqual([
      expect.stringMatching(/^m kivoV1 syncLatest yawpa - 00000001 \{"seen":"yawpa-/),
      expect.stringMatching(/^m kivoV1 syncLatest yawpa 00000003 00000004 \{"seen":"yawpa-/),
    ]);
    const s = await editor.stored();
    expect(s.latestFolder).toBe("yawpa");
    expect(s.latest).toMatch(/^00000004 \{"seen":"yawpa-/);
  });
});

test.describe("no store", () => {
  test.use({store: null});
  test("the page shows its own news and waits quietly", async ({editor}) => {
    await expect(editor.page.locator("#news-title")).toHaveText(/^Yawpa /);
    await editor.page.waitForTimeout(300);
    expect(await editor.sent()).toEqual(["g", "m kivoV1 init yawpa", "p list"]);
    await expect(editor.page.locator("#news-read")).toBeDisabled();
  });
});

test.describe("a record of another product's format", () => {
  test.use({store: {news: "not ours at all", latest: null}});
  test("is left alone", async ({editor}) => {
    await expect(editor.page.locator("#news-title")).toHaveText(/^Yawpa /);
    await editor.page.waitForTimeout(300);
    expect(await syncs(editor)).toEqual([]);
    expect((await editor.stored()).news).toBe("not ours at all");
  });
});

const hostile = [
  {id: "x1", date: "2027-02-02", title: "<img src=x onerror=\"window.__pwned=1\">",
   text: "<script>window.__pwned=1</script><b>bold</b>", link: "javascript:window.__pwned=1"},
  {id: "x2", date: "2027-02-01", title: "Data", text: "t", link: "data:text/html,<script>window.__pwned=1</script>"},
  {id: "x3", date: "2027-01-31", title: "Web", text: "t", link: "https://korvo.digital/news?a=1&b=<2>"},
  {id: "x4", date: "2027-01-30", title: 42, text: "not an item"},
];

test.describe("hostile news", () => {
  test.use({store: {news: record("00000001", hostile), latest: null}});
  test("is shown as inert text, and only web links become links", async ({editor}) => {
    const page = editor.page;
    await openNews(page);
    await expect(page.locator("#news-title")).toHaveText(hostile[0].title);
    await expect(page.locator("#news-text")).toHaveText(hostile[0].text);
    await expect(page.locator("#news img, #news script, #news b")).toHaveCount(0);
    await expect(page.locator("#news-link")).toBeHidden();
    await expect(page.locator("#news-count")).toHaveText("1 / 4");  // x4 dropped, the page's own added
    await page.locator("#news-next").click();
    await expect(page.locator("#news-link")).toBeHidden();
    await page.locator("#news-next").click();
    await expect(page.locator("#news-link")).toHaveAttribute("href", "https://korvo.digital/news?a=1&b=%3C2%3E");
    // Following it is a navigation away, which the editor cancels; here the test does.
    const requested = [];
    await page.route((url) => url.protocol !== "file:", (route) => {
      requested.push(route.request().url());
      route.abort();
    });
    await page.locator("#news-link").click();
    // A loaded browser may ask for the cancelled address more than once: what matters is that
    // this address, and no other, was asked for.
    await expect.poll(() => requested.length).toBeGreaterThan(0);
    expect([...new Set(requested)]).toEqual(["https://korvo.digital/news?a=1&b=%3C2%3E"]);
    expect(await page.evaluate(() => window.__pwned)).toBeUndefined();
  });
});

test.describe("the news item", () => {
  // A text at the page's 1000-character limit: shown whole, never cut short.
  const long = {id: "long", date: "2027-03-01", title: "A long note", text: "word ".repeat(200).trim()};
  test.use({store: {news: record("00000001", [long]), latest: null}});
  test("opens its panel, and Escape, the close button, the item or a press elsewhere close it", async ({editor}) => {
    const page = editor.page;
    const item = page.locator("#news-open"), panel = page.locator("#news");
    await expect(item).toHaveAttribute("aria-controls", "news");
    await expect(panel).toHaveAttribute("role", "dialog");
    await expect(panel).toBeHidden();
    await expect(item.locator("#news-badge")).toHaveText("New");
    const closings = [
      ["Escape", () => page.keyboard.press("Escape"), true],
      ["the close button", () => page.locator("#news-close").click(), true],
      ["the item", () => item.click(), true],
      ["a press elsewhere", () => page.locator("#lfo-heading").click(), false],
    ];
    for (const [name, closeIt, refocused] of closings) {
      // The focus given anew: the item's focus that a click gave back is not the keyboard's,
      // and Enter on it would be the host's.
      await item.evaluate((e) => { e.blur(); e.focus(); });
      await page.keyboard.press("Enter");
      await expect(panel, name).toBeVisible();
      await expect(item, name).toHaveAttribute("aria-expanded", "true");
      expect(await panel.evaluate((p) => p.contains(document.activeElement)), name).toBe(true);
      await closeIt();
      await expect(panel, name).toBeHidden();
      await expect(item, name).toHaveAttribute("aria-expanded", "false");
      expect(await item.evaluate((e) => e === document.activeElement), name).toBe(refocused);
    }
    // Working inside the panel leaves it open.
    await openNews(page);
    await page.locator("#news-text").click();
    await expect(panel).toBeVisible();
  });

  test("shows the whole text, inside the window", async ({editor}) => {
    const page = editor.page;
    await openNews(page);
    await expect(page.locator("#news-text")).toHaveText(long.text);
    const text = await page.locator("#news-text").evaluate((e) => [e.scrollHeight, e.clientHeight]);
    expect(text[0]).toBeLessThanOrEqual(text[1]);
    const box = await page.locator("#news").boundingBox();
    const view = page.viewportSize();
    expect(box.x).toBeGreaterThanOrEqual(0);
    expect(box.y + box.height).toBeLessThanOrEqual(view.height);
  });
});
