// Start with stored settings (dashboard request and its failures) and signing out.
import assert from "node:assert/strict";
import { after, before, beforeEach, describe, test } from "node:test";
import { DEFAULT_TOKEN } from "../fake-service/server.mjs";
import { isVisible, settled, startEnvironment, storedSettings, unreachableAddress, visible } from "./harness.mjs";

let env;
before(async () => {
  env = await startEnvironment();
});
after(() => env.close());
beforeEach(() => env.service.reset());

describe("start with a stored token", () => {
  test("requests the dashboard once and shows it", async () => {
    const page = await env.open({ settings: env.signedIn() });
    await visible(page, "#dashboard");
    assert.equal(await isVisible(page, "#login"), false);
    assert.equal(await page.textContent("#tenantName"), "Acme Labs");
    assert.equal(await page.inputValue("#baseUrl"), env.service.url);
    assert.equal(await page.getAttribute("#tokenLink", "href"), `${env.service.url}/tokens`);
    await settled(page);
    assert.deepEqual(
      env.service.apiCalls().map(({ method, path, authorization }) => [method, path, authorization]),
      [["GET", "/api/dashboard", `Bearer ${DEFAULT_TOKEN}`]],
    );
    await page.close();
  });

  test("shows the message of each failure; only a rejected token clears the settings", async () => {
    const dead = await unreachableAddress();
    const cases = [
      {
        name: "token no longer accepted",
        settings: env.signedIn({ token: "zph_revoked" }),
        message: "This token no longer works. Paste a new one.",
        cleared: true,
      },
      {
        name: "server error",
        arrange: (service) => service.force("/api/dashboard", { status: 502 }),
        message: "Couldn't reach Zephrune. Check your connection.",
      },
      {
        name: "unreachable service",
        settings: env.signedIn({ baseUrl: dead }),
        message: "Couldn't reach Zephrune. Check your connection.",
      },
      {
        name: "answer that is not JSON",
        arrange: (service) => service.force("/api/dashboard", { status: 200, body: "not json", contentType: "text/plain" }),
        message: "Couldn't reach Zephrune. Check your connection.",
      },
      {
        name: "document of another shape",
        arrange: (service) => service.setDashboard({ categories: [null] }),
        message: "Couldn't reach Zephrune. Check your connection.",
      },
      {
        name: "null document",
        arrange: (service) => service.setDashboard(null),
        message: "Couldn't reach Zephrune. Check your connection.",
      },
    ];
    for (const c of cases) {
      env.service.reset();
      c.arrange?.(env.service);
      const settings = c.settings ?? env.signedIn();
      const page = await env.open({ settings });
      await visible(page, "#login-error");
      assert.equal(await page.textContent("#login-error"), c.message, c.name);
      assert.equal(await isVisible(page, "#dashboard"), false, c.name);
      assert.equal(await storedSettings(page), c.cleared ? null : JSON.stringify(settings), c.name);
      await page.close();
    }
  });
});

describe("signing out", () => {
  test("revokes the token, clears the settings and keeps the address field and token-page link", async () => {
    const page = await env.open({ settings: env.signedIn() });
    await visible(page, "#dashboard");
    await page.click("#signout");
    await visible(page, "#login");
    assert.equal(await isVisible(page, "#dashboard"), false);
    assert.equal(await isVisible(page, "#login-error"), false);
    assert.equal(await storedSettings(page), null);
    assert.equal(await page.inputValue("#baseUrl"), env.service.url);
    assert.equal(await page.getAttribute("#tokenLink", "href"), `${env.service.url}/tokens`);
    const revoke = env.service.apiCalls().find((entry) => entry.method === "DELETE");
    assert.deepEqual(revoke, {
      method: "DELETE",
      path: "/api/auth/token",
      authorization: `Bearer ${DEFAULT_TOKEN}`,
      origin: env.pageOrigin,
    });
    await page.close();
  });

  test("still signs out locally when the service cannot revoke the token", async () => {
    const dead = await unreachableAddress();
    const cases = [
      // Every operation reads the settings afresh, so pointing them elsewhere makes the service unreachable.
      { name: "unreachable service", arrange: (page) => page.evaluate((address) => {
        const settings = JSON.parse(localStorage.getItem("zephrune.config"));
        localStorage.setItem("zephrune.config", JSON.stringify({ ...settings, baseUrl: address }));
      }, dead) },
      { name: "error answer", arrange: () => env.service.force("/api/auth/token", { status: 500 }) },
      { name: "answer that is not JSON", arrange: () => env.service.force("/api/auth/token", { status: 204 }) },
    ];
    for (const c of cases) {
      env.service.reset();
      const page = await env.open({ settings: env.signedIn() });
      await visible(page, "#dashboard");
      await c.arrange(page);
      await page.click("#signout");
      await visible(page, "#login");
      assert.equal(await storedSettings(page), null, c.name);
      assert.equal(await isVisible(page, "#login-error"), false, c.name);
      assert.deepEqual(page.uncaughtErrors, [], c.name);
      await page.close();
    }
  });

  test("signing in again renders fresh cards that ignore the old search text", async () => {
    const page = await env.open({ settings: env.signedIn() });
    await visible(page, "#dashboard");
    await page.fill("#search", "handbook");
    await page.click("#signout");
    await visible(page, "#login");
    await page.fill("#token", DEFAULT_TOKEN);
    await page.click("#submit");
    await visible(page, "#dashboard");
    assert.equal(await page.inputValue("#search"), "handbook");
    const displays = await page.$$eval(".bookmark, .category", (nodes) => nodes.map((node) => node.style.display));
    assert.deepEqual(displays, ["", "", "", "", ""]);
    assert.equal(await page.locator("#grid .category").count(), 2);
    await page.close();
  });
});
