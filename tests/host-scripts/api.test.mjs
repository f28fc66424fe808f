// The page's global names and the global API object: read-only namespaces, commands and payloads, update handle objects.
import assert from "node:assert/strict";
import { after, before, beforeEach, test } from "node:test";
import { startScriptsEnvironment } from "./harness.mjs";

let env;
let page;
before(async () => {
  env = await startScriptsEnvironment();
  page = await env.open();
});
after(() => env.close());
beforeEach(() =>
  page.evaluate(() => {
    window.__host.calls.length = 0;
    window.__host.reply = () => ({ outcome: "ok", value: null });
  }),
);

/** Runs `expression` (with `api` in scope) in the page; answers the value and the calls it made. */
function run(expression) {
  return page.evaluate(async (source) => {
    const value = await new Function("api", `return (${source});`)(window.__ZEPHRUNE__);
    return { value, calls: window.__host.calls.map(({ cmd, payload }) => ({ cmd, payload })) };
  }, expression);
}

test("global names: shell marker, internals data and API object, all fixed for the document", async () => {
  const result = await page.evaluate(() => {
    const names = ["__ZEPHRUNE_SHELL__", "__ZEPHRUNE_INTERNALS__", "__ZEPHRUNE__", "__ZEPHRUNE_IPC__"];
    const descriptors = names.map((name) => {
      const { writable, configurable } = Object.getOwnPropertyDescriptor(window, name);
      return { name, writable, configurable };
    });
    const internals = window.__ZEPHRUNE_INTERNALS__;
    const pattern = internals.pattern;
    return {
      shell: window.__ZEPHRUNE_SHELL__,
      descriptors,
      metadata: internals.metadata,
      path: internals.plugins.path,
      pattern: { ...pattern, frozen: Object.isFrozen(pattern) },
      functions: ["transformCallback", "unregisterCallback", "runCallback", "invoke", "fetchChannelData"].map((name) => typeof internals[name]),
    };
  });
  assert.equal(result.shell, true);
  for (const descriptor of result.descriptors) {
    assert.deepEqual(descriptor, { name: descriptor.name, writable: false, configurable: false });
  }
  assert.deepEqual(result.metadata, { currentWindow: { label: "main" }, currentWebview: { windowLabel: "main", label: "main" } });
  assert.deepEqual(result.path, { sep: "\\", delimiter: ";" });
  assert.deepEqual(result.pattern, { pattern: "brownfield", frozen: true });
  assert.deepEqual(result.functions, Array(5).fill("function"));
});

test("the opener, process and updater namespaces cannot be replaced or removed", async () => {
  const outcomes = await page.evaluate(() => {
    const api = window.__ZEPHRUNE__;
    return ["opener", "process", "updater", "app", "core"].map((name) => {
      const original = api[name];
      const attempts = [
        () => {
          "use strict";
          api[name] = {};
        },
        () => {
          "use strict";
          delete api[name];
        },
        () => Object.defineProperty(api, name, { value: {} }),
        () => {
          "use strict";
          api[name].extra = 1;
        },
      ];
      const thrown = attempts.map((attempt) => {
        try {
          attempt();
          return null;
        } catch (error) {
          return error.name;
        }
      });
      return { name, thrown, same: api[name] === original };
    });
  });
  for (const outcome of outcomes) {
    assert.deepEqual(outcome, { name: outcome.name, thrown: Array(4).fill("TypeError"), same: true });
  }
});

test("each operation sends its command and payload", async () => {
  const cases = [
    ["api.app.getVersion()", "plugin:app|version", {}],
    ["api.app.getBundleType()", "plugin:app|bundle_type", {}],
    ["api.process.relaunch()", "plugin:process|restart", {}],
    ["api.process.exit()", "plugin:process|exit", { code: 0 }],
    ["api.opener.openUrl('https://example.com/')", "plugin:opener|open_url", { url: "https://example.com/" }],
    ["api.opener.openUrl('https://example.com/', 'firefox')", "plugin:opener|open_url", { url: "https://example.com/", with: "firefox" }],
    ["api.opener.revealItemInDir('C:\\\\a\\\\b.txt')", "plugin:opener|reveal_item_in_dir", { paths: ["C:\\a\\b.txt"] }],
    ["api.updater.check()", "plugin:updater|check", {}],
    ["api.updater.check({ headers: {} })", "plugin:updater|check", {}],
    ["api.updater.check({ timeout: 30, headers: { 'X-Channel': 'beta' } })", "plugin:updater|check", { timeout: 30, headers: [["X-Channel", "beta"]] }],
    ["api.updater.check({ headers: [['X-A', '1'], ['X-B', '2']] })", "plugin:updater|check", { headers: [["X-A", "1"], ["X-B", "2"]] }],
    ["api.window.getCurrentWindow().isMaximized()", "plugin:window|is_maximized", { label: "main" }],
    ["api.path.resolveDirectory({ directory: 1, path: 'x' })", "plugin:path|resolve_directory", { directory: 1, path: "x" }],
    ["new api.core.Resource(42).close()", "plugin:resources|close", { rid: 42 }],
    // Byte buffers travel as lists of numbers, also a view on part of a buffer.
    ["api.image.new({ rgba: new Uint8Array([1, 2, 3, 255]), width: 1, height: 1 })", "plugin:image|new", { rgba: [1, 2, 3, 255], width: 1, height: 1 }],
    ["api.image.fromBytes({ bytes: new Uint8Array([9, 8, 7, 6]).subarray(1, 3) })", "plugin:image|from_bytes", { bytes: [8, 7] }],
    ["api.image.fromBytes({ bytes: new Uint8Array([5]).buffer })", "plugin:image|from_bytes", { bytes: [5] }],
    ["api.menu.setText({ rid: 7, text: 'Open' })", "plugin:menu|set_text", { rid: 7, text: "Open" }],
  ];
  for (const [expression, cmd, payload] of cases) {
    await page.evaluate(() => (window.__host.calls.length = 0));
    const { calls } = await run(expression);
    assert.deepEqual(calls, [{ cmd, payload }], expression);
  }
});

test("check gives null for no update and a new update handle object for each offer", async () => {
  const result = await page.evaluate(async () => {
    const host = window.__host;
    const offer = { currentVersion: "0.2.0", version: "0.3.0", date: "2025-01-02T03:04:05Z", body: "Notes", rawJson: { version: "0.3.0" } };
    // The same version offered twice, as two handles.
    const answers = [null, { rid: 11, ...offer }, { rid: 12, ...offer }];
    host.reply = (call) => ({ outcome: "ok", value: call.cmd === "plugin:updater|check" ? answers.shift() : null });
    const { updater } = window.__ZEPHRUNE__;
    const none = await updater.check();
    const first = await updater.check();
    const second = await updater.check();
    host.calls.length = 0;
    await first.close();
    const fields = ({ rid, currentVersion, version, date, body, rawJson }) => ({ rid, currentVersion, version, date, body, rawJson });
    return {
      none,
      first: fields(first),
      secondRid: second.rid,
      distinct: first !== second,
      isUpdate: first instanceof updater.Update && second instanceof updater.Update,
      closeCalls: host.calls.map(({ cmd, payload }) => ({ cmd, payload })),
    };
  });
  assert.equal(result.none, null);
  assert.deepEqual(result.first, {
    rid: 11,
    currentVersion: "0.2.0",
    version: "0.3.0",
    date: "2025-01-02T03:04:05Z",
    body: "Notes",
    rawJson: { version: "0.3.0" },
  });
  assert.equal(result.secondRid, 12);
  assert.equal(result.distinct, true);
  assert.equal(result.isUpdate, true);
  assert.deepEqual(result.closeCalls, [{ cmd: "plugin:resources|close", payload: { rid: 11 } }]);
});

test("downloadAndInstall sends a channel and the rid, and the progress events reach the callback in order", async () => {
  const result = await page.evaluate(async () => {
    const host = window.__host;
    const internals = window.__ZEPHRUNE_INTERNALS__;
    host.reply = (call) => {
      if (call.cmd === "plugin:updater|check") return { outcome: "ok", value: { rid: 5, currentVersion: "0.2.0", version: "0.3.0" } };
      const channelId = Number(call.payload.onEvent.replace("__CHANNEL__:", ""));
      // Sent from the host's task while the call runs; the page reorders them.
      const events = [
        { event: "Started", data: { contentLength: 300 } },
        { event: "Progress", data: { chunkLength: 100 } },
        { event: "Progress", data: { chunkLength: 200 } },
        { event: "Finished" },
      ];
      for (const index of [1, 0, 3, 2]) internals.runCallback(channelId, { message: events[index], index });
      internals.runCallback(channelId, { end: true, index: 4 });
      return { outcome: "ok", value: null };
    };
    const update = await window.__ZEPHRUNE__.updater.check();
    host.calls.length = 0;
    const events = [];
    const answer = await update.downloadAndInstall((event) => events.push(event));
    return { answer, events, payload: host.calls[0].payload, cmd: host.calls[0].cmd };
  });
  assert.equal(result.answer, null);
  assert.equal(result.cmd, "plugin:updater|download_and_install");
  assert.deepEqual(Object.keys(result.payload).sort(), ["onEvent", "rid"]);
  assert.equal(result.payload.rid, 5);
  assert.match(result.payload.onEvent, /^__CHANNEL__:\d+$/);
  assert.deepEqual(result.events.map((event) => event.event), ["Started", "Progress", "Progress", "Finished"]);
});

test("event listeners receive delivered events until they stop listening", async () => {
  const result = await page.evaluate(async () => {
    const host = window.__host;
    host.reply = (call) => ({ outcome: "ok", value: call.cmd === "plugin:event|listen" ? 3 : null });
    const received = [];
    const stop = await window.__ZEPHRUNE__.event.listen("progress", (event) => received.push(event.payload));
    const handlerId = host.calls[0].payload.handler;
    const internals = window.__ZEPHRUNE_INTERNALS__;
    internals.deliverEvent({ event: "progress", id: 3, payload: 1 }, [handlerId]);
    await stop();
    host.logged.length = 0;
    internals.deliverEvent({ event: "progress", id: 3, payload: 2 }, [handlerId]);
    return { received, calls: host.calls.map(({ cmd, payload }) => ({ cmd, payload })), handlerId, logged: host.logged };
  });
  assert.deepEqual(result.received, [1]);
  assert.deepEqual(result.calls, [
    { cmd: "plugin:event|listen", payload: { event: "progress", target: { kind: "Any" }, handler: result.handlerId } },
    { cmd: "plugin:event|unlisten", payload: { event: "progress", eventId: 3 } },
  ]);
  assert.deepEqual(result.logged, []);
});
