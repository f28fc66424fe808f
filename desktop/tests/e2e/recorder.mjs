// A loopback peer for the end-to-end tests: records what pages post, and serves remote pages.
// Prints "PORT <n>" once listening, then one JSON line per POST: {"path": ..., "body": ...}.
// With --release FILE, the answer to /held/race-remote.html waits until FILE exists.
// Ends when its standard input closes.
import { existsSync } from "node:fs";
import { createServer } from "node:http";

const REMOTE_PAGE = `<!doctype html><html><head><meta charset="utf-8"><title>remote</title></head><body>
<script>
  const report = (result) => fetch("/remote-result", { method: "POST", body: JSON.stringify(result) });
  (async () => {
    const result = { shell: window.__ZEPHRUNE_SHELL__ === true };
    const call = (cmd, payload, options) =>
      window.__ZEPHRUNE_INTERNALS__.invoke(cmd, payload, options).then((v) => ({ ok: v }), (e) => ({ failure: e }));
    // The message that once took the host down: the host drops it, so its post settles with no
    // value (and never settles at all if the host has gone).
    const depth = 100000;
    const reply = await window.__ZEPHRUNE_IPC__.postMessage(
      '{"cmd":"x","invokeKey":"wrong","callback":1,"error":2,"payload":' + "[".repeat(depth) + "]".repeat(depth) + "}",
    );
    result.nested = reply === null || reply === undefined ? "no answer" : "answered";
    const wrong = await fetch("ipc://localhost/x", {
      method: "POST",
      body: "{nope",
      headers: { "Content-Type": "application/json", "Zephrune-Callback": "1", "Zephrune-Error": "2", "Zephrune-Invoke-Key": "wrong" },
    });
    result.wrongKeyScheme = { outcome: wrong.headers.get("Zephrune-Response"), body: await wrong.text() };
    result.version = await call("plugin:app|version", {});
    result.bare = await call("e2e_echo", { a: 1 });
    result.fetch = await call("plugin:__ZEPHRUNE_CHANNEL__|fetch", {}, { headers: { "Zephrune-Channel-Id": "12345" } });
    report(result);
  })().catch((e) => report({ error: String(e) }));
</script></body></html>`;

// A remote page that starts loading the asset origin and, while that load is pending, keeps
// calling a command that only local content may call. A navigation stops the page's own network
// loads, so it tells its outcomes in the one place left: the host's line for a call whose
// invoke key is wrong, which names the call.
const RACE_PAGE = `<!doctype html><html><head><meta charset="utf-8"><title>remote</title>
<meta http-equiv="Content-Security-Policy" content="connect-src 'self' http: https:"></head><body>
<script>
  (async () => {
    window.location.href = "zephrune://localhost/";
    const outcomes = {};
    let calls = 0;
    const start = performance.now();
    while (performance.now() - start < 500) {
      const outcome = await window.__ZEPHRUNE_INTERNALS__.invoke("e2e_report", { remote: calls }).then(
        () => "ran", (e) => String(e));
      outcomes[outcome] = (outcomes[outcome] || 0) + 1;
      calls += 1;
    }
    const cmd = "remote-pending " + JSON.stringify({ calls, outcomes });
    window.__ZEPHRUNE_IPC__.postMessage(JSON.stringify({ cmd, callback: 1, error: 2, payload: {}, kind: "json", invokeKey: "wrong", headers: [] }));
  })();
</script></body></html>`;

const releaseAt = process.argv.indexOf("--release");
const releaseFile = releaseAt >= 0 ? process.argv[releaseAt + 1] : null;

function answerWhenReleased(response) {
  if (!releaseFile || !existsSync(releaseFile)) {
    setTimeout(() => answerWhenReleased(response), 20);
    return;
  }
  response.writeHead(200, { "Content-Type": "text/html" });
  response.end(RACE_PAGE);
}

const server = createServer((request, response) => {
  let body = "";
  request.on("data", (chunk) => (body += chunk));
  request.on("end", () => {
    if (request.method === "GET" && request.url === "/remote.html") {
      response.writeHead(200, { "Content-Type": "text/html" });
      response.end(REMOTE_PAGE);
      return;
    }
    if (request.method === "GET" && request.url === "/held/race-remote.html") {
      answerWhenReleased(response);
      return;
    }
    if (request.method === "POST") {
      process.stdout.write(JSON.stringify({ path: request.url, body }) + "\n");
    }
    response.writeHead(204, { "Access-Control-Allow-Origin": "*" });
    response.end();
  });
});

process.stdin.on("end", () => process.exit(0));
process.stdin.resume();
server.listen(0, "127.0.0.1", () => {
  process.stdout.write(`PORT ${server.address().port}\n`);
});
