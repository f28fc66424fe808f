// Sign-in panel: the start without settings, signing in, every sign-in failure and the address-dependent links.
import assert from "node:assert/strict";
import { after, before, beforeEach, describe, test } from "node:test";
import { DEFAULT_TOKEN } from "../fake-service/server.mjs";
import { settled, startEnvironment, storedSettings, unreachableAddress, visible, isVisible } from "./harness.mjs";

const DEFAULT_BASE_URL = "https://app.zephrune.com";
const SIGN_UP_LINK = `${DEFAULT_BASE_URL}/sign-in?utm_source=desktop_app&utm_medium=app&utm_campaign=desktop_setup`;

let env;
before(async () => {
  env = await startEnvironment();
});
after(() => env.close());
beforeEach(() => env.service.reset());

async function fillSignIn(page, { token, address }) {
  await page.fill("#token", token);
  if (address !== undefined) {
    await page.click(".advanced summary");
    await page.fill("#baseUrl", address);
  }
}

describe("start without a stored token", () => {
  test("shows the sign-in panel at once and sends nothing", async () => {
    const page = await env.open();
    await visible(page, "#login");
    assert.equal(await isVisible(page, "#dashboard"), false);
    assert.equal(await isVisible(page, "#login-error"), false);
    assert.equal(await page.inputValue("#baseUrl"), "");
    assert.equal(await page.getAttribute("#tokenLink", "href"), `${DEFAULT_BASE_URL}/tokens`);
    await settled(page);
    assert.deepEqual(env.service.log, []);
    await page.close();
  });

  test("shows a stored address in the field unless it is the default one", async () => {
    const cases = [
      { stored: DEFAULT_BASE_URL, field: "", tokenLink: `${DEFAULT_BASE_URL}/tokens` },
      { stored: "http://staging.example", field: "http://staging.example", tokenLink: "http://staging.example/tokens" },
    ];
    for (const { stored, field, tokenLink } of cases) {
      const page = await env.open({ settings: { baseUrl: stored } });
      await visible(page, "#login");
      assert.equal(await page.inputValue("#baseUrl"), field, stored);
      assert.equal(await page.getAttribute("#tokenLink", "href"), tokenLink, stored);
      await page.close();
    }
  });

  test("treats an unreadable stored entry as no settings and leaves it in place", async () => {
    for (const raw of ["{not json", "null", '""']) {
      const page = await env.open({ settings: raw });
      await visible(page, "#login");
      assert.equal(await isVisible(page, "#login-error"), false, raw);
      assert.equal(await page.inputValue("#baseUrl"), "", raw);
      assert.equal(await storedSettings(page), raw);
      await page.close();
    }
    assert.deepEqual(env.service.apiCalls(), []);
  });
});

describe("signing in", () => {
  test("checks the token, stores the trimmed address and token, then shows the dashboard", async () => {
    const page = await env.open();
    await visible(page, "#login");
    await fillSignIn(page, { token: `  ${DEFAULT_TOKEN}  `, address: ` ${env.service.url}/// ` });
    // The submit handler disables the button before its first await.
    const disabledDuringRequest = await page.evaluate(() => {
      document.getElementById("login-form").requestSubmit();
      return document.getElementById("submit").disabled;
    });
    assert.equal(disabledDuringRequest, true);

    await visible(page, "#dashboard");
    assert.equal(await isVisible(page, "#login"), false);
    assert.equal(await page.textContent("#tenantName"), "Acme Labs");
    assert.equal(await storedSettings(page), `{"baseUrl":"${env.service.url}","token":"${DEFAULT_TOKEN}"}`);
    assert.equal(await page.inputValue("#token"), "");
    assert.equal(await page.isDisabled("#submit"), false);
    assert.deepEqual(
      env.service.apiCalls().map(({ method, path, authorization, origin }) => [method, path, authorization, origin]),
      [
        ["GET", "/api/me", `Bearer ${DEFAULT_TOKEN}`, env.pageOrigin],
        ["GET", "/api/dashboard", `Bearer ${DEFAULT_TOKEN}`, env.pageOrigin],
      ],
    );
    assert.deepEqual(page.uncaughtErrors, []);
    await page.close();
  });

  test("shows the message of each failure and keeps the settings as they were", async () => {
    const dead = await unreachableAddress();
    const cases = [
      { name: "rejected token", token: "zph_wrong", message: "This token is not valid. Check it, or create a new one." },
      {
        name: "white-space token, sent as an empty bearer token",
        token: "   ",
        message: "This token is not valid. Check it, or create a new one.",
        authorization: "Bearer",
      },
      {
        name: "server error",
        arrange: (service) => service.force("/api/me", { status: 500, body: { error: "boom" } }),
        message: "Couldn't reach that address.",
      },
      { name: "unreachable address", address: dead, message: "Couldn't reach that address." },
      {
        name: "page origin not allowed by the service",
        arrange: (service) => service.disallowOrigin(env.pageOrigin),
        message: "Couldn't reach that address.",
        preflightOnly: true,
      },
      {
        name: "answer that is not JSON",
        arrange: (service) => service.force("/api/me", { status: 200, body: "<html>hello</html>", contentType: "text/html" }),
        message: "Couldn't reach that address.",
        // The token was accepted before the body turned out unreadable, so it is kept.
        stored: true,
      },
    ];
    for (const c of cases) {
      env.service.reset();
      c.arrange?.(env.service);
      const token = c.token ?? DEFAULT_TOKEN;
      const address = c.address ?? env.service.url;
      const page = await env.open();
      await visible(page, "#login");
      await fillSignIn(page, { token, address });
      await page.click("#submit");
      await visible(page, "#login-error");

      assert.equal(await page.textContent("#login-error"), c.message, c.name);
      assert.equal(await isVisible(page, "#dashboard"), false, c.name);
      assert.equal(await page.isDisabled("#submit"), false, c.name);
      assert.equal(await page.inputValue("#token"), token, c.name);
      assert.equal(await page.inputValue("#baseUrl"), address, c.name);
      const expected = c.stored ? `{"baseUrl":"${address}","token":"${token}"}` : null;
      assert.equal(await storedSettings(page), expected, c.name);
      if (c.authorization) {
        assert.equal(env.service.apiCalls()[0].authorization, c.authorization, c.name);
      }
      if (c.preflightOnly) {
        assert.deepEqual(env.service.log.map((entry) => entry.method), ["OPTIONS"], c.name);
      }
      await page.close();
    }
  });

  test("a later failure replaces the earlier message, and a failed sign-in leaves stored settings alone", async () => {
    const earlier = { baseUrl: "http://earlier.example" };
    const page = await env.open({ settings: earlier });
    await visible(page, "#login");
    await fillSignIn(page, { token: "zph_wrong", address: env.service.url });
    await page.click("#submit");
    await visible(page, "#login-error");
    env.service.force("/api/me", { status: 503 });
    await page.click("#submit");
    await page.waitForFunction(() => document.getElementById("login-error").textContent === "Couldn't reach that address.");
    assert.equal(await storedSettings(page), JSON.stringify(earlier));
    await page.close();
  });
});

describe("links on the sign-in panel", () => {
  test("the token-page link follows the typed address on every keystroke", async () => {
    const page = await env.open();
    await visible(page, "#login");
    await page.click(".advanced summary");
    await page.focus("#baseUrl");
    const typed = "http://a.example/";
    for (let i = 1; i <= typed.length; i += 1) {
      await page.keyboard.type(typed[i - 1]);
      const expected = `${typed.slice(0, i).replace(/\/+$/, "")}/tokens`;
      assert.equal(await page.getAttribute("#tokenLink", "href"), expected, `after ${typed.slice(0, i)}`);
    }
    await page.fill("#baseUrl", "  ");
    assert.equal(await page.getAttribute("#tokenLink", "href"), `${DEFAULT_BASE_URL}/tokens`);
    await page.close();
  });

  test("the sign-up link stays on the default address whatever is typed", async () => {
    const page = await env.open();
    await visible(page, "#login");
    await page.click(".advanced summary");
    await page.fill("#baseUrl", "http://self-hosted.example");
    const link = page.locator("a", { hasText: "Create one for free" });
    assert.equal(await link.getAttribute("href"), SIGN_UP_LINK);
    assert.equal(await link.getAttribute("target"), "_blank");
    assert.equal(await link.getAttribute("rel"), "noopener");
    await page.close();
  });
});
