// Times calls page -> host -> page over each transport of the bare webview with the program's
// round-trip bench's own timing (measureRoundTrips, from the fixture page's timing.js): 50 calls
// to warm up, then the count asked for. The host answers each with the request's text, and the
// page reads the answer as the program's bridge does. The report goes to the host's "done"
// handler, one line per transport.
const COUNT = Number(new URLSearchParams(location.search).get("calls") || 2000);
const reply = window.webkit.messageHandlers.reply;
const done = window.webkit.messageHandlers.done;
const body = JSON.stringify({ cmd: "plugin:app|version", callback: 1, error: 2, payload: {} });

const transports = {
  // A handler with a reply, as the program's message channel.
  reply: async () => JSON.parse(await reply.postMessage(body)),
  // A POST to the page's own scheme.
  scheme: async () => (await fetch("/echo", { method: "POST", body })).text(),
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

const lines = [];
for (const [name, call] of Object.entries(transports)) {
  try {
    await measureRoundTrips(50, call);
    const r = await measureRoundTrips(COUNT, call);
    lines.push(`${name.padEnd(12)} calls=${r.count} per call, batches of 10: median=${r.median_ms.toFixed(2)} ms ` +
      `mean=${r.mean_ms.toFixed(3)} ms p90=${r.p90_ms.toFixed(2)} ms p99=${r.p99_ms.toFixed(2)} ms max=${r.max_ms.toFixed(2)} ms\n`);
  } catch (failure) {
    lines.push(`${name.padEnd(12)} failed: ${failure}\n`);
  }
}
done.postMessage(lines.join(""));
