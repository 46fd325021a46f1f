// The keyboard is the host's: after a click the page keeps no key and forwards each one as a
// "k" message; a control reached by the keyboard keeps the keys it uses, and only those.
"use strict";
const {test, expect} = require("./fixture");

const keys = async (editor) => (await editor.sent()).filter((t) => t.startsWith("k "));
const focusRing = (editor) => editor.page.evaluate(() => document.querySelectorAll(":focus-visible").length);
const focused = (editor) => editor.page.evaluate(() => document.activeElement === document.body ? "body" :
  document.activeElement.getAttribute("aria-label") || document.activeElement.id);

test.describe("after a click", () => {
  test("a switch clicked keeps no focus: Space goes to the host and toggles nothing", async ({editor}) => {
    await editor.input("bypass").click();
    await expect(editor.input("bypass")).toHaveAttribute("aria-checked", "true");
    expect(await focused(editor)).toBe("body");
    expect(await focusRing(editor)).toBe(0);
    await editor.clear();
    await editor.page.keyboard.press("Space");
    await editor.page.keyboard.press("Enter");
    expect(await editor.gestures()).toEqual([]);
    expect(await keys(editor)).toEqual(["k d 20 0 Space", "k u 20 0 Space", "k d 0d 0 Enter", "k u 0d 0 Enter"]);
    await expect(editor.input("bypass")).toHaveAttribute("aria-checked", "true");
  });

  test("a knob dragged lets the focus go with the drag: arrows and Delete go to the host", async ({editor}) => {
    const box = await editor.input("mix").boundingBox();
    const page = editor.page;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 + 20);  // down: mix starts at its top
    await page.mouse.up();
    expect((await editor.gestures()).length).toBeGreaterThan(1);
    expect(await focused(editor)).toBe("body");
    await editor.clear();
    for (const key of ["ArrowUp", "PageDown", "Home", "Delete"]) await page.keyboard.press(key);
    expect(await editor.gestures()).toEqual([]);
    expect(await keys(editor)).toEqual(["k d 26 0 ArrowUp", "k u 26 0 ArrowUp", "k d 22 0 PageDown",
                                        "k u 22 0 PageDown", "k d 24 0 Home", "k u 24 0 Home",
                                        "k d 2e 0 Delete", "k u 2e 0 Delete"]);
  });

  test("a press takes the focus from a control the keyboard had reached", async ({editor}) => {
    await editor.input("mix").focus();
    await editor.page.locator("#lfo-heading").click();
    await editor.clear();
    await editor.page.keyboard.press("ArrowUp");
    expect(await editor.gestures()).toEqual([]);
    expect(await keys(editor)).toEqual(["k d 26 0 ArrowUp", "k u 26 0 ArrowUp"]);
  });
});

// Tab until the control has the focus, as a keyboard user does (the header's buttons come
// first); never more than the page has stops.
async function tabTo(editor, locator) {
  for (let i = 0; i < 40 && !(await locator.evaluate((e) => e === document.activeElement)); ++i) {
    await editor.page.keyboard.press("Tab");
  }
  await expect(locator).toBeFocused();
}

test.describe("reached by the keyboard", () => {
  test("Tab to a switch, then Space and Enter toggle it and nothing is forwarded", async ({editor}) => {
    await tabTo(editor, editor.input("bypass"));
    expect(await focusRing(editor)).toBe(1);
    await editor.clear();
    await editor.page.keyboard.press("Space");
    await editor.page.keyboard.press("Enter");
    expect((await editor.gestures()).map((t) => t[0])).toEqual(["b", "e", "b", "e"]);
    expect(await keys(editor)).toEqual([]);
  });

  test("arrows on a knob move it and stay in the page; keys it does not use go to the host", async ({editor}) => {
    const page = editor.page;
    await tabTo(editor, editor.input("position"));
    await editor.clear();
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("End");
    expect((await editor.gestures()).map((t) => t[0])).toEqual(["b", "e", "b", "e"]);
    expect(await keys(editor)).toEqual([]);
    await editor.clear();
    await page.keyboard.press("Space");
    await page.keyboard.press("Control+s");
    await page.keyboard.down("x");
    await page.keyboard.down("x");  // auto-repeat
    await page.keyboard.up("x");
    expect(await editor.gestures()).toEqual([]);
    expect(await keys(editor)).toEqual(["k d 20 0 Space", "k u 20 0 Space", "k d 11 2 ControlLeft",
                                        "k d 53 2 KeyS", "k u 53 2 KeyS", "k u 11 0 ControlLeft",
                                        "k d 58 0 KeyX", "k r 58 0 KeyX", "k u 58 0 KeyX"]);
    await expect(editor.input("position")).toBeFocused();
  });

  test("what is typed in a value field stays in the page", async ({editor}) => {
    await editor.input("mix").focus();
    await editor.page.keyboard.press("Enter");
    const field = editor.control("mix").locator("input.value-entry");
    await expect(field).toBeFocused();
    await field.press("ArrowLeft");
    await editor.page.keyboard.type("4 5");
    await editor.page.keyboard.press("Escape");
    await expect(field).toHaveCount(0);
    expect(await keys(editor)).toEqual([]);
  });
});

// Keys the message cannot carry are dropped whole; key ups whose downs the page kept are
// never forwarded alone.
test("keys without a code or with an odd one send nothing", async ({editor}) => {
  await editor.clear();
  await editor.page.evaluate(() => {
    const odd = [{code: "", keyCode: 65}, {code: "Key A", keyCode: 65}, {code: "K".repeat(33), keyCode: 65},
                 {code: "KeyA", keyCode: 0}, {code: "KeyA", keyCode: 255}, {code: "KeyA", keyCode: 1e9}];
    for (const o of odd) {
      for (const type of ["keydown", "keyup"]) {
        const e = new KeyboardEvent(type, {key: "a", code: o.code, bubbles: true, cancelable: true});
        Object.defineProperty(e, "keyCode", {value: o.keyCode});
        document.body.dispatchEvent(e);
      }
    }
    const up = new KeyboardEvent("keyup", {key: " ", code: "Space", bubbles: true});
    Object.defineProperty(up, "keyCode", {value: 32});
    document.body.dispatchEvent(up);
  });
  expect(await keys(editor)).toEqual([]);
});
