// The service client's stored settings and failure values, driven from inside the page.
import assert from "node:assert/strict";
import { after, before, beforeEach, test } from "node:test";
import { DEFAULT_TOKEN } from "../fake-service/server.mjs";
import { startEnvironment, storedSettings, unreachableAddress, visible } from "./harness.mjs";

let env;
let page;
before(async () => {
  env = await startEnvironment();
  page = await env.open();
  await visible(page, "#login");
});
after(() => env.close());
beforeEach(async () => {
  env.service.reset();
  await page.evaluate(() => localStorage.clear());
});

/** Runs `body` with the client in the page and answers its result, or the value it failed with. */
function withClient(body, argument) {
  return page.evaluate(
    async ([source, arg]) => {
      const { ZephruneClient } = await import("/api.js");
      const run = new Function("client", "arg", `return (${source})(client, arg);`);
      try {
        return { value: await run(ZephruneClient, arg) };
      } catch (failure) {
        if (failure instanceof Error) return { error: { name: failure.name, status: failure.status } };
        return { failure };
      }
    },
    [body.toString(), argument],
  );
}

test("settings: stored as compact JSON with trailing slashes removed, read back with defaults", async () => {
  const cases = [
    { given: { baseUrl: "http://a.example///", token: "t1" }, stored: '{"baseUrl":"http://a.example","token":"t1"}' },
    { given: { baseUrl: "", token: "t2" }, stored: '{"baseUrl":"https://app.zephrune.com","token":"t2"}' },
    { given: { baseUrl: "http://a.example/path/", token: "" }, stored: '{"baseUrl":"http://a.example/path","token":""}' },
  ];
  for (const c of cases) {
    const result = await withClient((client, given) => {
      client.setConfig(given);
      return client.getConfig();
    }, c.given);
    assert.equal(await storedSettings(page), c.stored);
    const stored = JSON.parse(c.stored);
    assert.deepEqual(result.value, { baseUrl: stored.baseUrl, token: stored.token || null });
  }
  await withClient((client) => client.clear());
  assert.equal(await storedSettings(page), null);
  assert.deepEqual((await withClient((client) => client.getConfig())).value, { baseUrl: "https://app.zephrune.com", token: null });
});

test("failure values of each operation", async () => {
  const dead = await unreachableAddress();
  const service = env.service.url;
  const cases = [
    { name: "dashboard without a token", run: (client) => client.dashboard(), failure: { status: 0, message: "Not signed in" } },
    {
      name: "dashboard with a rejected token",
      run: (client, base) => (client.setConfig({ baseUrl: base, token: "bad" }), client.dashboard()),
      failure: { status: 401, message: "Request failed" },
    },
    {
      name: "me with a rejected token",
      run: (client, base) => (client.setConfig({ baseUrl: base, token: "bad" }), client.me()),
      failure: { status: 401, message: "Request failed" },
    },
    { name: "connect with a rejected token", run: (client, base) => client.connect(base, "bad"), failure: { status: 401, message: "Invalid token" } },
    {
      name: "connect answered 404",
      run: (client, base) => client.connect(`${base}/nowhere`, "zph_test_token"),
      failure: { status: 404, message: "Request failed" },
    },
    {
      name: "dashboard answered 500",
      arrange: () => env.service.force("/api/dashboard", { status: 500 }),
      run: (client, base) => (client.setConfig({ baseUrl: base, token: "zph_test_token" }), client.dashboard()),
      failure: { status: 500, message: "Request failed" },
    },
    // Failures of the network or of the body stay the webview's own errors, without a status.
    { name: "connect to an unreachable address", base: dead, run: (client, base) => client.connect(base, "t"), error: { name: "TypeError" } },
    {
      name: "connect answered with a body that is not JSON",
      arrange: () => env.service.force("/api/me", { status: 200, body: "oops", contentType: "text/plain" }),
      run: (client, base) => client.connect(base, "t"),
      error: { name: "SyntaxError" },
    },
  ];
  for (const c of cases) {
    env.service.reset();
    await page.evaluate(() => localStorage.clear());
    c.arrange?.();
    const result = await withClient(c.run, c.base ?? service);
    const expected = c.failure ? { failure: c.failure } : { error: { ...c.error, status: undefined } };
    assert.deepEqual(result, expected, c.name);
  }
});

test("connect uses the default address when none is given and stores the settings before reading the body", async () => {
  env.service.force("/api/me", { status: 200, body: "not json", contentType: "text/plain" });
  await withClient((client, base) => client.connect(`${base}//`, "zph_x"), env.service.url);
  assert.equal(await storedSettings(page), `{"baseUrl":"${env.service.url}","token":"zph_x"}`);
  assert.equal(env.service.apiCalls()[0].path, "/api/me");

  // With no address the request goes to the default address; it is stopped inside the browser.
  const seen = [];
  await page.route("https://app.zephrune.com/**", (route) => {
    seen.push([route.request().method(), route.request().url(), route.request().headers().authorization]);
    return route.abort();
  });
  const result = await withClient((client) => client.connect("", "zph_y"));
  await page.unroute("https://app.zephrune.com/**");
  assert.equal(result.error?.name, "TypeError");
  assert.deepEqual(seen, [["GET", "https://app.zephrune.com/api/me", "Bearer zph_y"]]);
});

test("a caller's header replaces the stored token's Authorization, whatever its case", async () => {
  const result = await withClient(async (client, base) => {
    client.setConfig({ baseUrl: base, token: "stored" });
    return client._request("/api/me", { headers: { authorization: "Bearer zph_test_token" } });
  }, env.service.url);
  assert.equal(result.value.id, "usr_1");
  assert.equal(env.service.apiCalls()[0].authorization, `Bearer ${DEFAULT_TOKEN}`);
});

test("signOut always ends signed out, even with nothing stored", async () => {
  const result = await withClient((client) => client.signOut());
  assert.deepEqual(result, { value: undefined });
  assert.equal(await storedSettings(page), null);
  assert.deepEqual(env.service.apiCalls(), []);
});
