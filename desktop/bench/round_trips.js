// Times calls page -> host -> page over each transport of the bare webview, the way the program's
// round-trip bench times its own (desktop/tests/e2e/fixture/page): sequential calls in batches
// of ten, because the webview's clock ticks in whole milliseconds; 50 calls to warm up first.
// The host answers each with the request's text, and the page reads the answer as the program's
// bridge does. The report goes to the host's "done" handler, one line per transport.
const BATCH = 10;
const COUNT = Number(new URLSearchParams(location.search).get("calls") || 2000);
const reply = window.webkit.messageHandlers.reply;
const done = window.webkit.messageHandlers.done;
const body = JSON.stringify({ cmd: "plugin:app|version", callback: 1, error: 2, payload: {} });

const transports = {
  // A handler with a reply, as the program's message channel.
  reply: async () => JSON.parse(await reply.postMessage(body)),
  // A POST to the page's own scheme.
  scheme: async () => (await fetch("zephrune://localhost/echo", { method: "POST", body })).text(),
  // A POST to another scheme with the program's headers, as the program's scheme transport.
  "scheme-cross": async () => {
    const response = await fetch("ipc://localhost/echo", {
      method: "POST",
      body,
      headers: { "Content-Type": "application/json", "Zephrune-Callback": "1", "Zephrune-Error": "2", "Zephrune-Invoke-Key": "k" },
    });
    response.headers.get("Zephrune-Response");
    return response.text();
  },
};

async function measure(call, count) {
  const times = [];
  for (let i = 0; i < count / BATCH; i += 1) {
    const start = performance.now();
    for (let j = 0; j < BATCH; j += 1) await call();
    times.push((performance.now() - start) / BATCH);
  }
  const mean = times.reduce((sum, t) => sum + t, 0) / times.length;
  times.sort((a, b) => a - b);
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
  return { count, median: at(0.5), mean, p90: at(0.9), p99: at(0.99), max: times[times.length - 1] };
}

const lines = [];
for (const [name, call] of Object.entries(transports)) {
  try {
    await measure(call, 50);
    const r = await measure(call, COUNT);
    lines.push(`${name.padEnd(12)} calls=${r.count} per call, batches of 10: median=${r.median.toFixed(2)} ms ` +
      `mean=${r.mean.toFixed(3)} ms p90=${r.p90.toFixed(2)} ms p99=${r.p99.toFixed(2)} ms max=${r.max.toFixed(2)} ms\n`);
  } catch (failure) {
    lines.push(`${name.padEnd(12)} failed: ${failure}\n`);
  }
}
done.postMessage(lines.join(""));
