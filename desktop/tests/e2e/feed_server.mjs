// The maker's site for the updater's tests: an HTTPS server on loopback with the certificate
// from $ZEPHRUNE_TEST_TLS_DIR, answering the routes of a JSON file.
//   node feed_server.mjs --routes routes.json [--port 443]
// A route: {"status": 200, "headers": {...}, "body": "text" | "base64": "..." | "file": "path",
//           "parts": 4 (the body is sent in that many parts, "gap" ms apart, 5 by default), "redirect": "/elsewhere",
//           "cut": true (the connection breaks after the first part),
//           "stall": "head" (nothing is ever answered) | "body" (nothing more after the first part)}.
// Prints "PORT <n>", then one JSON line per request: {"method", "path", "headers"}.
// Ends when its standard input closes.
import { createServer } from "node:https";
import { readFileSync } from "node:fs";

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? args[at + 1] : fallback;
};
const dir = process.env.ZEPHRUNE_TEST_TLS_DIR;
const routesFile = option("--routes");
const port = Number(option("--port", "0"));

const bodyOf = (route) => {
  if (route.base64 !== undefined) return Buffer.from(route.base64, "base64");
  if (route.file !== undefined) return readFileSync(route.file);
  return Buffer.from(route.body ?? "");
};

const server = createServer(
  { key: readFileSync(`${dir}/server.key`), cert: readFileSync(`${dir}/server.crt`) },
  (request, response) => {
    process.stdout.write(JSON.stringify({ method: request.method, path: request.url, headers: request.headers }) + "\n");
    // Routes are read on every request, so a test may change them while the server runs.
    const routes = JSON.parse(readFileSync(routesFile, "utf8"));
    const route = routes[request.url] ?? routes[request.url.split("?")[0]] ?? { status: 404, body: "not found" };
    if (route.stall === "head") return;
    if (route.redirect) {
      response.writeHead(302, { Location: route.redirect });
      response.end();
      return;
    }
    const body = bodyOf(route);
    response.writeHead(route.status ?? 200, route.headers ?? {});
    const parts = Math.max(1, route.parts ?? 1);
    const size = Math.ceil(body.length / parts) || 0;
    let offset = 0;
    const next = () => {
      if (offset >= body.length) {
        response.end();
        return;
      }
      response.write(body.subarray(offset, offset + size));
      offset += size;
      if (route.stall === "body") return;
      if (route.cut) {
        // Let the first part reach the client before the connection breaks.
        setTimeout(() => response.socket.destroy(), 100);
        return;
      }
      setTimeout(next, route.gap ?? 5);
    };
    next();
  },
);

process.stdin.on("end", () => process.exit(0));
process.stdin.resume();
server.listen(port, "127.0.0.1", () => process.stdout.write(`PORT ${server.address().port}\n`));
