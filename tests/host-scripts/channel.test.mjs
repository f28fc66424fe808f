// Channels in the page: delivery in index order, closing, faulty handlers, held bodies and the text form.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { startScriptsEnvironment } from "./harness.mjs";

let env;
let page;
before(async () => {
  env = await startScriptsEnvironment();
  page = await env.open();
});
after(() => env.close());

/**
 * Feeds channel values to a new channel as the host would, then a probe message that only a
 * still-registered channel accepts; answers what the handler received and whether the probe warned.
 */
function feed(values, { throwOn } = {}) {
  return page.evaluate(
    async ([values, throwOn]) => {
      const received = [];
      const channel = new window.__ZEPHRUNE__.core.Channel((message) => {
        received.push(message);
        if (message === throwOn) throw new Error(`handler failed on ${message}`);
      });
      const internals = window.__ZEPHRUNE_INTERNALS__;
      window.__host.logged.length = 0;
      for (const value of values) internals.runCallback(channel.id, value);
      internals.runCallback(channel.id, { message: "probe", index: 100 });
      await new Promise((resolve) => setTimeout(resolve, 0));
      return { received, closed: window.__host.logged.some((entry) => entry.text.includes(`callback id ${channel.id}.`)) };
    },
    [values, throwOn ?? null],
  );
}

const message = (index) => ({ message: `m${index}`, index });
const end = (index) => ({ end: true, index });

test("messages reach the handler in index order and the channel closes after the last one", async () => {
  const cases = [
    { name: "out of order", values: [message(1), message(0), message(2)], received: ["m0", "m1", "m2"], closed: false },
    { name: "end before the last message", values: [message(0), message(1), end(3), message(2)], received: ["m0", "m1", "m2"], closed: true },
    { name: "end after everything", values: [message(0), message(1), end(2)], received: ["m0", "m1"], closed: true },
    { name: "end with nothing sent", values: [end(0)], received: [], closed: true },
    { name: "gap never filled", values: [message(0), message(2), end(3)], received: ["m0"], closed: false },
    { name: "early messages wait for the gap", values: [message(3), message(2), message(1), message(0), end(4)], received: ["m0", "m1", "m2", "m3"], closed: true },
  ];
  for (const c of cases) {
    const result = await feed(c.values);
    assert.deepEqual(result, { received: c.received, closed: c.closed }, c.name);
  }
});

test("a handler that throws does not stop later messages; its exception surfaces in the page", async () => {
  page.pageErrors.length = 0;
  const result = await feed([message(0), message(1), message(2), end(3)], { throwOn: "m1" });
  assert.deepEqual(result, { received: ["m0", "m1", "m2"], closed: true });
  assert.deepEqual(page.pageErrors.map((error) => error.message), ["handler failed on m1"]);
});

test("held bodies are fetched with the data id and take their place in the stream; a failed fetch is logged", async () => {
  const result = await page.evaluate(async () => {
    const host = window.__host;
    host.calls.length = 0;
    host.logged.length = 0;
    host.reply = (call) => {
      const id = call.headers.find(([name]) => name === "zephrune-channel-id")?.[1];
      if (id === "7") return { outcome: "ok", value: { big: "x".repeat(9000) } };
      if (id === "8") return { outcome: "ok", bytes: [1, 2, 3] };
      return { outcome: "error", value: "data not found" };
    };
    const received = [];
    const channel = new window.__ZEPHRUNE__.core.Channel((m) => received.push(m instanceof ArrayBuffer ? Array.from(new Uint8Array(m)) : m));
    const internals = window.__ZEPHRUNE_INTERNALS__;
    internals.runCallback(channel.id, { message: "small", index: 1 });
    await internals.fetchChannelData(channel.id, 7, 0);
    await internals.fetchChannelData(channel.id, 8, 2);
    await internals.fetchChannelData(channel.id, 9, 3);
    return {
      received: received.map((m) => (typeof m.big === "string" ? `big ${m.big.length}` : m)),
      calls: host.calls.map(({ cmd, payload, headers }) => ({ cmd, payload, id: headers.find(([name]) => name === "zephrune-channel-id")[1] })),
      logged: host.logged,
    };
  });
  assert.deepEqual(result.received, ["big 9000", "small", [1, 2, 3]]);
  assert.deepEqual(result.calls, [
    { cmd: "plugin:__ZEPHRUNE_CHANNEL__|fetch", payload: {}, id: "7" },
    { cmd: "plugin:__ZEPHRUNE_CHANNEL__|fetch", payload: {}, id: "8" },
    { cmd: "plugin:__ZEPHRUNE_CHANNEL__|fetch", payload: {}, id: "9" },
  ]);
  assert.deepEqual(result.logged, [{ level: "error", text: "data not found" }]);
});

test("a channel is written as its text form in payloads and keeps a replaceable handler", async () => {
  const result = await page.evaluate(async () => {
    const { Channel } = window.__ZEPHRUNE__.core;
    const host = window.__host;
    host.calls.length = 0;
    host.reply = () => ({ outcome: "ok", value: null });
    const first = () => {};
    const channel = new Channel(first);
    const other = new Channel();
    const handlerKept = channel.onmessage === first;
    const received = [];
    other.onmessage = (m) => received.push(m);
    window.__ZEPHRUNE_INTERNALS__.runCallback(other.id, { message: "hello", index: 0 });
    await window.__ZEPHRUNE_INTERNALS__.invoke("plugin:demo|stream", { onEvent: channel });
    return { id: channel.id, otherId: other.id, text: JSON.stringify(channel), handlerKept, received, sent: host.calls[0].payload };
  });
  assert.ok(Number.isInteger(result.id) && result.id >= 0 && result.id <= 0xffffffff);
  assert.notEqual(result.id, result.otherId);
  assert.equal(result.text, JSON.stringify(`__CHANNEL__:${result.id}`));
  assert.deepEqual(result.sent, { onEvent: `__CHANNEL__:${result.id}` });
  assert.equal(result.handlerKept, true);
  assert.deepEqual(result.received, ["hello"]);
});
