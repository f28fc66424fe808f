// Stand-in for the Zephrune web service: its three API routes behind a bearer token, with the
// cross-origin rules the real service must follow, for the page tests, the native end-to-end tests
// and the demo (scripts/demo.mjs).
//
// As a command:
//   node tests/fake-service/server.mjs --token T --origin zephrune://localhost [--origin ...] [--dashboard file.json]
// prints "PORT <n>" once listening, then one JSON line per request received, and exits on SIGTERM
// or when its standard input closes.
import http from "node:http";
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

/** The page's origin in the Linux build (the asset scheme's virtual host). */
export const DEFAULT_ORIGIN = "zephrune://localhost";

/** The token that the service accepts unless told otherwise. */
export const DEFAULT_TOKEN = "zph_test_token";

/** The dashboard document answered unless told otherwise. */
export const SAMPLE_DASHBOARD = {
  tenant: { name: "Acme Labs" },
  categories: [
    {
      title: "Engineering",
      bookmarks: [
        { url: "https://git.example.com", title: "Git", description: "Source code and reviews", image: "/media/git.png" },
        { url: "https://ci.example.com", title: "CI", description: "Builds and deployments" },
      ],
    },
    {
      title: "People",
      bookmarks: [{ url: "https://hr.example.com", title: "Handbook", description: "How we work" }],
    },
  ],
};

// 1 x 1 transparent PNG, served for every picture under /media/ that the service was not given.
const PIXEL_PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==",
  "base64",
);

const ACCOUNT = { id: "usr_1", name: "Test Person", email: "person@example.com" };

// The service must name Authorization itself: a "*" in Access-Control-Allow-Headers does not cover it.
const ALLOW_HEADERS = "Authorization, Content-Type";
const ALLOW_METHODS = "GET, DELETE, OPTIONS";

function sendJson(response, status, body, headers) {
  const text = JSON.stringify(body);
  response.writeHead(status, { ...headers, "Content-Type": "application/json", "Content-Length": Buffer.byteLength(text) });
  response.end(text);
}

function sendForced(response, answer, headers) {
  const status = answer.status ?? 200;
  if (answer.body === undefined) {
    response.writeHead(status, headers);
    response.end();
    return;
  }
  const text = typeof answer.body === "string" ? answer.body : JSON.stringify(answer.body);
  response.writeHead(status, {
    ...headers,
    "Content-Type": answer.contentType ?? "application/json",
    "Content-Length": Buffer.byteLength(text),
  });
  response.end(text);
}

const ROUTES = {
  "GET /api/me": () => ACCOUNT,
  "GET /api/dashboard": (state) => state.dashboard,
  "DELETE /api/auth/token": () => ({}),
};

function handle(state, request, response) {
  const origin = request.headers.origin ?? null;
  const pathname = new URL(request.url, "http://fake.invalid").pathname;
  const entry = {
    method: request.method,
    path: request.url,
    authorization: request.headers.authorization ?? null,
    origin,
  };
  state.log.push(entry);
  state.onRequest?.(entry);

  const allowed = origin !== null && state.origins.has(origin);
  const cors = allowed ? { "Access-Control-Allow-Origin": origin, Vary: "Origin" } : { Vary: "Origin" };

  if (request.method === "OPTIONS") {
    if (!allowed) {
      sendJson(response, 403, { error: "Origin not allowed" }, { Vary: "Origin" });
      return;
    }
    // Max-Age 0 keeps the browser from reusing a preflight after the allowed origins change.
    response.writeHead(204, {
      ...cors,
      "Access-Control-Allow-Headers": ALLOW_HEADERS,
      "Access-Control-Allow-Methods": ALLOW_METHODS,
      "Access-Control-Max-Age": "0",
    });
    response.end();
    return;
  }

  const forced = state.forced.get(pathname);
  if (forced) {
    sendForced(response, forced, cors);
    return;
  }

  if (request.method === "GET" && pathname.startsWith("/media/")) {
    const { contentType, body } = state.media[pathname] ?? { contentType: "image/png", body: PIXEL_PNG };
    response.writeHead(200, { ...cors, "Content-Type": contentType, "Content-Length": Buffer.byteLength(body) });
    response.end(body);
    return;
  }

  const route = ROUTES[`${request.method} ${pathname}`];
  if (!route) {
    const known = Object.keys(ROUTES).some((key) => key.endsWith(` ${pathname}`));
    sendJson(response, known ? 405 : 404, { error: known ? "Method not allowed" : "Not found" }, cors);
    return;
  }
  if (request.headers.authorization !== `Bearer ${state.token}`) {
    sendJson(response, 401, { error: "Invalid token" }, cors);
    return;
  }
  sendJson(response, 200, route(state), cors);
}

/**
 * Starts the fake service on 127.0.0.1 with an ephemeral port.
 * Options: token, origins (allowed page origins), dashboard (document), media (pictures by path under /media/,
 * each { contentType, body }), onRequest (called with each log entry).
 * The answer offers the address, the request log and setters for what the service answers.
 */
export async function startFakeService({
  token = DEFAULT_TOKEN,
  origins = [DEFAULT_ORIGIN],
  dashboard = SAMPLE_DASHBOARD,
  media = {},
  onRequest,
} = {}) {
  const initial = { token, origins: [...origins], dashboard };
  const state = {
    token,
    origins: new Set(origins),
    dashboard,
    media,
    forced: new Map(),
    log: [],
    onRequest,
  };
  const server = http.createServer((request, response) => handle(state, request, response));
  // Keep-alive sockets would hold close() open until the browser lets go of them.
  server.keepAliveTimeout = 1000;
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", resolve);
  });
  const { port } = server.address();

  return {
    port,
    url: `http://127.0.0.1:${port}`,
    /** Every request received, preflights included, oldest first. */
    get log() {
      return state.log;
    },
    /** Requests other than preflights and pictures: what the page asked of the API. */
    apiCalls() {
      return state.log.filter((entry) => entry.method !== "OPTIONS" && entry.path.startsWith("/api/"));
    },
    setToken(value) {
      state.token = value;
    },
    setDashboard(value) {
      state.dashboard = value;
    },
    allowOrigin(origin) {
      state.origins.add(origin);
    },
    disallowOrigin(origin) {
      state.origins.delete(origin);
    },
    /** Answers every request for `pathname` with { status, body, contentType }, without checking the token. */
    force(pathname, answer) {
      state.forced.set(pathname, answer);
    },
    /** Back to the state given at start, with an empty log. */
    reset() {
      state.token = initial.token;
      state.origins = new Set(initial.origins);
      state.dashboard = initial.dashboard;
      state.forced.clear();
      state.log.length = 0;
    },
    close() {
      server.closeAllConnections?.();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}

function usage(message) {
  process.stderr.write(`${message}\nusage: node server.mjs --token T --origin ORIGIN [--origin ...] [--dashboard file.json]\n`);
  process.exit(2);
}

function parseArguments(argv) {
  const options = { origins: [] };
  for (let i = 0; i < argv.length; i += 1) {
    const name = argv[i];
    const value = argv[i + 1];
    if (!["--token", "--origin", "--dashboard"].includes(name)) {
      usage(`unknown argument: ${name}`);
    }
    if (value === undefined) {
      usage(`missing value after ${name}`);
    }
    i += 1;
    if (name === "--token") options.token = value;
    if (name === "--origin") options.origins.push(value);
    if (name === "--dashboard") options.dashboard = JSON.parse(readFileSync(value, "utf8"));
  }
  if (options.token === undefined) {
    usage("--token is required");
  }
  if (options.origins.length === 0) {
    options.origins.push(DEFAULT_ORIGIN);
  }
  return options;
}

async function main() {
  const options = parseArguments(process.argv.slice(2));
  const service = await startFakeService({
    ...options,
    onRequest: (entry) => process.stdout.write(`${JSON.stringify(entry)}\n`),
  });
  const stop = async () => {
    await service.close();
    process.exit(0);
  };
  // Installed before the port is announced: a parent may send SIGTERM as soon as it reads it.
  process.on("SIGTERM", stop);
  process.on("SIGINT", stop);
  // The parent holds our standard input open for as long as it wants us running.
  process.stdin.on("end", stop);
  process.stdin.on("close", stop);
  process.stdin.resume();
  process.stdout.write(`PORT ${service.port}\n`);
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main();
}
