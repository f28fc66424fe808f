// The fake service as a command, the way the native end-to-end tests start it.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { after, before, test } from "node:test";
import { REPO_ROOT } from "./harness.mjs";

const SERVER = path.join(REPO_ROOT, "tests/fake-service/server.mjs");
const DASHBOARD = { tenant: { name: "From file" }, categories: [] };

function request(port, { method = "GET", path: target, headers = {} }) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: "127.0.0.1", port, method, path: target, headers }, (res) => {
      let body = "";
      res.setEncoding("utf8");
      res.on("data", (chunk) => (body += chunk));
      res.on("end", () => resolve({ status: res.statusCode, headers: res.headers, body }));
    });
    req.on("error", reject);
    req.end();
  });
}

let folder;
let child;
let lines;
let port;

before(async () => {
  folder = await mkdtemp(path.join(os.tmpdir(), "zephrune-fake-"));
  const dashboardFile = path.join(folder, "dashboard.json");
  await writeFile(dashboardFile, JSON.stringify(DASHBOARD));
  child = spawn(
    process.execPath,
    [SERVER, "--token", "zph_cli", "--origin", "zephrune://localhost", "--origin", "http://other.test", "--dashboard", dashboardFile],
    { stdio: ["pipe", "pipe", "inherit"] },
  );
  lines = readline.createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const first = (await lines.next()).value;
  assert.match(first, /^PORT [1-9][0-9]*$/);
  port = Number(first.split(" ")[1]);
});

after(async () => {
  if (child.exitCode === null) child.kill("SIGTERM");
  await rm(folder, { recursive: true, force: true });
});

async function nextLogLine() {
  return JSON.parse((await lines.next()).value);
}

test("answers the preflight only for the allowed origins, naming Authorization explicitly", async () => {
  for (const origin of ["zephrune://localhost", "http://other.test"]) {
    const answer = await request(port, {
      method: "OPTIONS",
      path: "/api/auth/token",
      headers: { Origin: origin, "Access-Control-Request-Method": "DELETE", "Access-Control-Request-Headers": "authorization" },
    });
    assert.equal(answer.headers["access-control-allow-origin"], origin);
    assert.ok(answer.headers["access-control-allow-headers"].split(/,\s*/).includes("Authorization"));
    const methods = answer.headers["access-control-allow-methods"].split(/,\s*/);
    assert.ok(methods.includes("GET") && methods.includes("DELETE"), methods.join());
    assert.deepEqual(await nextLogLine(), { method: "OPTIONS", path: "/api/auth/token", authorization: null, origin });
  }
  const refused = await request(port, {
    method: "OPTIONS",
    path: "/api/me",
    headers: { Origin: "http://evil.test", "Access-Control-Request-Method": "GET" },
  });
  assert.equal(refused.headers["access-control-allow-origin"], undefined);
  assert.equal(refused.headers["access-control-allow-headers"], undefined);
  await nextLogLine();
});

test("serves the API behind the token and logs each request as one JSON line", async () => {
  const cases = [
    { method: "GET", path: "/api/dashboard", authorization: "Bearer zph_cli", status: 200, body: DASHBOARD },
    { method: "GET", path: "/api/me", authorization: "Bearer zph_other", status: 401 },
    { method: "GET", path: "/api/me", authorization: null, status: 401 },
    { method: "DELETE", path: "/api/auth/token", authorization: "Bearer zph_cli", status: 200 },
  ];
  for (const c of cases) {
    const headers = { Origin: "zephrune://localhost" };
    if (c.authorization) headers.Authorization = c.authorization;
    const answer = await request(port, { method: c.method, path: c.path, headers });
    assert.equal(answer.status, c.status, `${c.method} ${c.path} ${c.authorization}`);
    assert.equal(answer.headers["access-control-allow-origin"], "zephrune://localhost");
    if (c.body) assert.deepEqual(JSON.parse(answer.body), c.body);
    assert.deepEqual(await nextLogLine(), {
      method: c.method,
      path: c.path,
      authorization: c.authorization,
      origin: "zephrune://localhost",
    });
  }
  // Answers to other origins carry no permission for the browser to read them.
  const foreign = await request(port, { path: "/api/me", headers: { Origin: "http://evil.test", Authorization: "Bearer zph_cli" } });
  assert.equal(foreign.headers["access-control-allow-origin"], undefined);
  await nextLogLine();
});

function exitOf(process_) {
  return new Promise((resolve) => process_.once("exit", (code, signal) => resolve({ code, signal })));
}

test("exits when its standard input closes, and on SIGTERM", async () => {
  const exited = exitOf(child);
  child.stdin.end();
  assert.deepEqual(await exited, { code: 0, signal: null });

  const second = spawn(process.execPath, [SERVER, "--token", "t"], { stdio: ["pipe", "pipe", "inherit"] });
  const first = (await readline.createInterface({ input: second.stdout })[Symbol.asyncIterator]().next()).value;
  assert.match(first, /^PORT [1-9][0-9]*$/);
  const terminated = exitOf(second);
  second.kill("SIGTERM");
  assert.deepEqual(await terminated, { code: 0, signal: null });
});
