// The link click handler and the drag-region handler, driven by clicks and presses in a loopback page.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { startScriptsEnvironment } from "./harness.mjs";

let env;
let page;
before(async () => {
  env = await startScriptsEnvironment();
  page = await env.open();
  // A page-level listener runs after the handler: it records whether the click was prevented,
  // then stops the navigation or new window so the page stays put for the next case.
  await page.evaluate(() => {
    window.addEventListener("click", (event) => {
      window.__lastClickPrevented = event.defaultPrevented;
      event.preventDefault();
    });
  });
});
after(() => env.close());

/**
 * Builds `markup` in a fresh container (with `shadow` as an open shadow root's content of
 * #host when given), clicks `selector` with `init` and answers whether the handler prevented
 * the click and the addresses that it sent to open_url.
 */
function click({ markup, shadow, selector, init = {}, preventFirst = false }) {
  return page.evaluate(
    async ([markup, shadow, selector, init, preventFirst]) => {
      const host = window.__host;
      document.body.innerHTML = `<div id="stage">${markup}</div>`;
      let root = document;
      if (shadow !== null) {
        root = document.querySelector("#host").attachShadow({ mode: "open" });
        root.innerHTML = shadow;
      }
      const target = root.querySelector(selector);
      if (preventFirst) target.addEventListener("click", (event) => event.preventDefault());
      host.calls.length = 0;
      window.__lastClickPrevented = null;
      target.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true, composed: true, button: 0, ...init }));
      const prevented = window.__lastClickPrevented;
      // A call started by the click is recorded before this later one.
      await window.__ZEPHRUNE_INTERNALS__.invoke("plugin:test|sentinel");
      const sent = host.calls.filter((call) => call.cmd === "plugin:opener|open_url").map((call) => call.payload);
      return { prevented, sent };
    },
    [markup, shadow ?? null, selector, init, preventFirst],
  );
}

test("clicks on links marked for a new window go to open_url; the others are left alone", async () => {
  const blank = (href) => `<a href="${href}" target="_blank"><span>go</span></a>`;
  const plain = `<a href="https://example.com/x"><span>go</span></a>`;
  const cases = [
    { name: "plain click, target _blank", markup: blank("https://example.com/a?b=1#c"), opens: "https://example.com/a?b=1#c" },
    { name: "scheme and host in capitals are sent normalised", markup: blank("HTTPS://Example.COM/Path"), opens: "https://example.com/Path" },
    { name: "no target", markup: plain, opens: null },
    { name: "no target, Ctrl held", markup: plain, init: { ctrlKey: true }, opens: "https://example.com/x" },
    { name: "no target, Shift held", markup: plain, init: { shiftKey: true }, opens: "https://example.com/x" },
    { name: "target _BLANK is not _blank", markup: `<a href="https://example.com/" target="_BLANK">go</a>`, selector: "a", opens: null },
    { name: "Alt held", markup: blank("https://example.com/"), init: { altKey: true }, opens: null },
    { name: "Meta held", markup: blank("https://example.com/"), init: { metaKey: true }, opens: null },
    { name: "middle button", markup: blank("https://example.com/"), init: { button: 1 }, opens: null },
    { name: "already prevented by the page", markup: blank("https://example.com/"), preventFirst: true, opens: null, prevented: true },
    {
      name: "image inside a link",
      markup: `<a href="https://example.com/card" target="_blank"><div><img alt="" src="data:image/gif;base64,R0lGODlhAQABAAAAACw="></div></a>`,
      selector: "img",
      opens: "https://example.com/card",
    },
    {
      name: "link inside a shadow root",
      markup: `<div id="host"></div>`,
      shadow: `<a href="https://example.com/shadow" target="_blank"><b>go</b></a>`,
      selector: "b",
      opens: "https://example.com/shadow",
    },
    { name: "innermost of two links", markup: `<a href="https://outer.example/" target="_blank"><svg><a href="https://inner.example/"><text>go</text></a></svg></a>`, selector: "text", init: { ctrlKey: true }, opens: "https://inner.example/" },
    { name: "empty href", markup: blank(""), opens: null },
    { name: "no href", markup: `<a target="_blank"><span>go</span></a>`, opens: null },
    { name: "file: address", markup: blank("file:///etc/hosts"), opens: null },
    { name: "javascript: address", markup: blank("javascript:void(0)"), opens: null },
    { name: "# resolves to the page's own address", markup: blank("#"), opens: `${env.origin}/__blank#` },
    { name: "mailto:", markup: blank("mailto:someone@example.com"), opens: "mailto:someone@example.com" },
    { name: "bare mailto:", markup: blank("mailto:"), opens: "mailto:" },
    { name: "tel:", markup: blank("tel:+15551234567"), opens: "tel:+15551234567" },
  ];
  for (const c of cases) {
    const result = await click({ selector: "span", ...c });
    const expected = c.opens === null ? { prevented: c.prevented ?? false, sent: [] } : { prevented: true, sent: [{ url: c.opens }] };
    assert.deepEqual(result, expected, c.name);
  }
});

test("a real click on a bookmark card's image opens the link once, prevented", async () => {
  await page.evaluate(() => {
    document.body.innerHTML = `<a class="bookmark" href="https://example.com/real" target="_blank" rel="noopener">
      <div class="favicon"><img alt="" width="40" height="40" src="data:image/gif;base64,R0lGODlhAQABAAAAACw="></div></a>`;
    window.__host.calls.length = 0;
  });
  await page.click("img");
  const { calls, prevented } = await page.evaluate(async () => {
    await window.__ZEPHRUNE_INTERNALS__.invoke("plugin:test|sentinel");
    return { calls: window.__host.calls.map(({ cmd, payload }) => ({ cmd, payload })), prevented: window.__lastClickPrevented };
  });
  assert.deepEqual(calls, [
    { cmd: "plugin:opener|open_url", payload: { url: "https://example.com/real" } },
    { cmd: "plugin:test|sentinel", payload: {} },
  ]);
  assert.equal(prevented, true);
  assert.equal(page.url(), `${env.origin}/__blank`);
});

test("a primary press on a drag region moves the window, a double press toggles maximised", async () => {
  const cases = [
    { name: "press on the region", selector: "#region", init: { detail: 1 }, sent: ["plugin:window|start_dragging"] },
    { name: "double press on the region", selector: "#region", init: { detail: 2 }, sent: ["plugin:window|internal_toggle_maximize"] },
    { name: "press on a child of the region", selector: "#child", init: { detail: 1 }, sent: [] },
    { name: "secondary button", selector: "#region", init: { detail: 1, button: 2 }, sent: [] },
    { name: "press outside", selector: "#outside", init: { detail: 1 }, sent: [] },
  ];
  for (const c of cases) {
    const sent = await page.evaluate(
      async ([selector, init]) => {
        document.body.innerHTML = `<div id="region" data-zephrune-drag-region><button id="child">x</button></div><p id="outside">text</p>`;
        const host = window.__host;
        host.calls.length = 0;
        document.querySelector(selector).dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true, button: 0, ...init }));
        await window.__ZEPHRUNE_INTERNALS__.invoke("plugin:test|sentinel");
        return host.calls.filter((call) => call.cmd.startsWith("plugin:window|")).map((call) => call.cmd);
      },
      [c.selector, c.init],
    );
    assert.deepEqual(sent, c.sent, c.name);
  }
});
