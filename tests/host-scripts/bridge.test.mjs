// The command bridge and the call function: both transports, the switch between them, answers, failures and the invoke key's privacy.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { INVOKE_KEY, startScriptsEnvironment } from "./harness.mjs";

const MISSING_CALLBACK = (id) =>
  `[ZEPHRUNE] Couldn't find callback id ${id}. This might happen when the page is reloaded while a command was running.`;
const SWITCH_WARNING = "[ZEPHRUNE] The ipc scheme was refused; this page sends its calls through the message channel from now on.";

let env;
before(async () => {
  env = await startScriptsEnvironment();
});
after(() => env.close());

test("a call over the ipc scheme carries its ids, key and headers, resolves, and frees both ids", async () => {
  const page = await env.open();
  const result = await page.evaluate(async () => {
    window.__host.reply = (call) => ({ outcome: "ok", value: call.cmd === "plugin:app|version" ? "0.2.0" : { echoed: call.payload } });
    const internals = window.__ZEPHRUNE_INTERNALS__;
    const version = await window.__ZEPHRUNE__.app.getVersion();
    const withHeaders = [];
    for (const headers of [{ "X-One": "1" }, [["X-One", "1"]], new Headers({ "X-One": "1" })]) {
      withHeaders.push(await internals.invoke("plugin:demo|run", { a: [1, "b"] }, { headers }));
    }
    const [call] = window.__host.calls;
    internals.runCallback(call.callback, "late");
    internals.runCallback(call.error, "late");
    return { version, withHeaders, calls: window.__host.calls, logged: window.__host.logged };
  });

  assert.equal(result.version, "0.2.0");
  const [versionCall, ...demoCalls] = result.calls;
  assert.equal(versionCall.url, "ipc://localhost/plugin%3Aapp%7Cversion");
  assert.equal(versionCall.method, "POST");
  assert.equal(versionCall.contentType, "application/json");
  assert.equal(versionCall.invokeKey, INVOKE_KEY);
  assert.deepEqual(versionCall.payload, {});
  for (const id of [versionCall.callback, versionCall.error]) {
    assert.ok(Number.isInteger(id) && id >= 0 && id <= 0xffffffff, `callback id ${id}`);
  }
  assert.notEqual(versionCall.callback, versionCall.error);
  assert.deepEqual(
    versionCall.headers.find(([name]) => name === "zephrune-callback"),
    ["zephrune-callback", String(versionCall.callback)],
  );

  assert.deepEqual(result.withHeaders, Array(3).fill({ echoed: { a: [1, "b"] } }));
  for (const call of demoCalls) {
    assert.equal(call.cmd, "plugin:demo|run");
    assert.deepEqual(call.headers.find(([name]) => name === "x-one"), ["x-one", "1"]);
  }
  // Once answered, neither id of the call has a handler any more.
  assert.deepEqual(result.logged, [
    { level: "warn", text: MISSING_CALLBACK(versionCall.callback) },
    { level: "warn", text: MISSING_CALLBACK(versionCall.error) },
  ]);
});

test("answers and failures reach the caller decoded, over both transports", async () => {
  const cases = [
    { answer: { outcome: "ok", value: { a: [1, null], b: "x" } }, expect: { value: { a: [1, null], b: "x" } } },
    { answer: { outcome: "ok", value: null }, expect: { value: null } },
    { answer: { outcome: "ok", bytes: [0, 255, 7] }, expect: { bytes: [0, 255, 7] } },
    {
      answer: { outcome: "error", value: "Command plugin:process|exit not allowed by ACL" },
      expect: { failure: "Command plugin:process|exit not allowed by ACL" },
    },
    { answer: { outcome: "error", value: "The resource id 7 is invalid." }, expect: { failure: "The resource id 7 is invalid." } },
  ];
  const schemeOnly = [
    { answer: { outcome: "ok", text: "plain words", contentType: "text/plain;charset=utf-8" }, expect: { value: "plain words" } },
    { answer: { outcome: "ok", text: '{"n":1}', contentType: "application/json; charset=utf-8" }, expect: { value: { n: 1 } } },
  ];
  // Chromium cannot fetch ipc:, so without the scheme stub every page moves to the message channel.
  for (const scheme of [true, false]) {
    const page = await env.open({ scheme });
    for (const c of scheme ? [...cases, ...schemeOnly] : cases) {
      const outcome = await page.evaluate(async (answer) => {
        window.__host.reply = () => answer;
        try {
          const value = await window.__ZEPHRUNE_INTERNALS__.invoke("plugin:demo|run");
          return value instanceof ArrayBuffer ? { bytes: Array.from(new Uint8Array(value)) } : { value };
        } catch (failure) {
          return { failure, type: typeof failure };
        }
      }, c.answer);
      const { type, ...rest } = outcome;
      assert.deepEqual(rest, c.expect, `${scheme ? "scheme" : "message channel"}: ${JSON.stringify(c.answer)}`);
      if (c.expect.failure) assert.equal(type, "string");
    }
    const transports = await page.evaluate(() => window.__host.calls.map((call) => call.transport));
    assert.ok(transports.every((t) => t === (scheme ? "scheme" : "message")), transports.join());
  }
});

test("byte payloads travel as raw bytes on both transports", async () => {
  const build = () => {
    const backing = new Uint8Array([9, 1, 2, 3, 9]);
    return [new Uint8Array([1, 2, 3]), new Uint8Array([1, 2, 3]).buffer, backing.subarray(1, 4)];
  };
  for (const scheme of [true, false]) {
    const page = await env.open({ scheme });
    const calls = await page.evaluate(async (source) => {
      const payloads = new Function(`return (${source})();`)();
      for (const payload of payloads) await window.__ZEPHRUNE_INTERNALS__.invoke("plugin:demo|bytes", payload);
      return window.__host.calls;
    }, build.toString());
    assert.equal(calls.length, 3);
    for (const call of calls) {
      assert.equal(call.kind, "bytes");
      assert.deepEqual(call.payload, [1, 2, 3]);
      if (scheme) assert.equal(call.contentType, "application/octet-stream");
    }
  }
});

test("a refused scheme moves the document to the message channel once, re-sending the same call", async () => {
  const page = await env.open({ scheme: "refuse" });
  const result = await page.evaluate(async () => {
    const host = window.__host;
    host.reply = (call) => ({ outcome: "ok", value: call.payload.n });
    const invoke = window.__ZEPHRUNE_INTERNALS__.invoke;
    // Two calls in flight when the refusal comes: both are re-sent, the warning is written once.
    const first = await Promise.all([invoke("plugin:demo|a", { n: 1 }), invoke("plugin:demo|b", { n: 2 }, { headers: { "X-Two": "2" } })]);
    const later = await invoke("plugin:demo|c", { n: 3 });
    return { first, later, attempts: host.attempts, fetchCount: host.fetchCount, calls: host.calls, logged: host.logged };
  });

  assert.deepEqual(result.first, [1, 2]);
  assert.equal(result.later, 3);
  assert.equal(result.fetchCount, 2, "the third call does not try the scheme");
  assert.deepEqual(
    result.logged.filter((entry) => entry.text.startsWith("[ZEPHRUNE] The ipc scheme")).map((entry) => entry.text.slice(0, SWITCH_WARNING.length)),
    [SWITCH_WARNING],
  );
  assert.deepEqual(
    result.calls.map(({ transport, cmd, payload, kind, invokeKey }) => ({ transport, cmd, payload, kind, invokeKey })),
    [
      { transport: "message", cmd: "plugin:demo|a", payload: { n: 1 }, kind: "json", invokeKey: INVOKE_KEY },
      { transport: "message", cmd: "plugin:demo|b", payload: { n: 2 }, kind: "json", invokeKey: INVOKE_KEY },
      { transport: "message", cmd: "plugin:demo|c", payload: { n: 3 }, kind: "json", invokeKey: INVOKE_KEY },
    ],
  );
  // The re-sent calls keep the ids of the refused attempts.
  for (let i = 0; i < 2; i += 1) {
    assert.equal(result.attempts[i].url, `ipc://localhost/${encodeURIComponent(result.calls[i].cmd)}`);
    assert.equal(result.calls[i].callback, result.attempts[i].callback);
    assert.equal(result.calls[i].error, result.attempts[i].error);
  }
  assert.deepEqual(result.calls[0].headers, []);
  assert.deepEqual(result.calls[1].headers, [["X-Two", "2"]]);
});

test("a dropped call never settles; a payload that cannot be sent fails without switching transports", async () => {
  const page = await env.open();
  const result = await page.evaluate(async () => {
    const host = window.__host;
    host.reply = () => ({ outcome: "dropped", value: null });
    let settled = false;
    window.__ZEPHRUNE_INTERNALS__.invoke("plugin:demo|run").then(
      () => (settled = true),
      () => (settled = true),
    );
    await host.waitForCalls(1);
    for (let i = 0; i < 5; i += 1) await new Promise((resolve) => setTimeout(resolve, 0));

    host.reply = () => ({ outcome: "ok", value: "sent" });
    const cyclic = {};
    cyclic.self = cyclic;
    let unsendable;
    try {
      await window.__ZEPHRUNE_INTERNALS__.invoke("plugin:demo|run", cyclic);
    } catch (failure) {
      unsendable = typeof failure;
    }
    const after = await window.__ZEPHRUNE_INTERNALS__.invoke("plugin:demo|run");
    return { settled, unsendable, after, transports: host.calls.map((call) => call.transport) };
  });
  assert.equal(result.settled, false);
  assert.equal(result.unsendable, "string");
  assert.equal(result.after, "sent");
  assert.deepEqual(result.transports, ["scheme", "scheme"]);
});

test("the invoke key is reachable from no object that the page can see, nor from what it replaces after start", async () => {
  for (const scheme of [true, false]) {
    const page = await env.open({ scheme });
    const found = await page.evaluate(async (key) => {
      const seen = new Set();
      const hits = [];
      const visit = (value, where) => {
        if (typeof value === "string") {
          if (value.includes(key)) hits.push(where);
          return;
        }
        if ((typeof value !== "object" && typeof value !== "function") || value === null || seen.has(value)) return;
        seen.add(value);
        if (typeof value === "function" && Function.prototype.toString.call(value).includes(key)) hits.push(`${where} (source)`);
        if (value instanceof Headers) for (const [name, text] of value) visit(text, `${where}.${name}`);
        for (const name of Object.getOwnPropertyNames(value)) {
          const descriptor = Object.getOwnPropertyDescriptor(value, name);
          if ("value" in descriptor) visit(descriptor.value, `${where}.${name}`);
        }
        visit(Object.getPrototypeOf(value), `${where}.[[Prototype]]`);
      };
      // The page replaces everything the bridge hands the key to, and hooks what reads objects.
      // No spread or for-of in the hooks: they would run the hooked array iterator again.
      const captured = [];
      const keep = (args) => {
        for (let i = 0; i < args.length; i += 1) captured[captured.length] = args[i];
      };
      const { fetch, Headers: OriginalHeaders } = window;
      const stringify = JSON.stringify;
      const handler = window.webkit.messageHandlers.ipc;
      const post = handler.postMessage;
      const iterate = Array.prototype[Symbol.iterator];
      window.fetch = (...args) => (keep(args), Reflect.apply(fetch, window, args));
      window.Headers = function (...args) {
        keep(args);
        return Reflect.construct(OriginalHeaders, args);
      };
      JSON.stringify = (...args) => (keep(args), Reflect.apply(stringify, JSON, args));
      handler.postMessage = (...args) => (keep(args), Reflect.apply(post, handler, args));
      Array.prototype[Symbol.iterator] = function () {
        keep([this]);
        return Reflect.apply(iterate, this, []);
      };
      const hooked = ["toJSON", "headers", "body", "method", "mode", "credentials", "cache", "signal"];
      for (const name of hooked) {
        Object.defineProperty(Object.prototype, name, {
          configurable: true,
          get() {
            keep([this]);
            return undefined;
          },
        });
      }
      try {
        await window.__ZEPHRUNE_INTERNALS__.invoke("plugin:demo|run", { a: 1 }, { headers: { "X-One": "1" } });
      } finally {
        for (const name of hooked) delete Object.prototype[name];
        Array.prototype[Symbol.iterator] = iterate;
        Object.assign(window, { fetch, Headers: OriginalHeaders });
        JSON.stringify = stringify;
        handler.postMessage = post;
      }
      for (const name of Object.getOwnPropertyNames(window).filter((n) => n.startsWith("__ZEPHRUNE"))) visit(window[name], name);
      for (const value of captured) visit(value, "captured");
      return { hits, calls: window.__host.calls.map((call) => ({ transport: call.transport, key: call.invokeKey === key })) };
    }, INVOKE_KEY);
    // The call still reached the host with its key, through the functions taken at start.
    assert.deepEqual(found, { hits: [], calls: [{ transport: scheme ? "scheme" : "message", key: true }] });
  }
});

test("in a document without the webview's message handler the scripts still install and a call fails with a text", async () => {
  const page = await env.open({ fakeHost: false });
  const result = await page.evaluate(async () => {
    const frame = document.createElement("iframe");
    document.body.append(frame);
    await new Promise((resolve) => setTimeout(resolve, 0));
    let failure;
    try {
      await window.__ZEPHRUNE__.app.getVersion();
    } catch (text) {
      failure = text;
    }
    return { failure, shell: window.__ZEPHRUNE_SHELL__, frameHasApi: typeof frame.contentWindow.__ZEPHRUNE__?.updater?.check };
  });
  assert.deepEqual(result, { failure: "the webview's ipc message handler is not available", shell: true, frameHasApi: "function" });
  assert.deepEqual(page.pageErrors, []);
});
