// Set-up of the start-up script tests: the scripts injected in host order into a loopback page, with an in-page fake host behind both transports.
import { readFile } from "node:fs/promises";
import path from "node:path";
import { minifyScript } from "../../cmake/minify_scripts.mjs";
import { launchBrowser, REPO_ROOT, startPageServer } from "../page/harness.mjs";

export const SCRIPTS_DIR = path.join(REPO_ROOT, "desktop/scripts");

/** The start-up scripts in the order that the host injects them. */
export const SCRIPT_ORDER = [
  "ipc.js",
  "internals.js",
  "bridge.js",
  "labels.js",
  "core.js",
  "plugins/opener_click.js",
  "plugins/path.js",
  "plugins/event.js",
  "plugins/window_drag.js",
  "api/core.js",
  "api/opener.js",
  "api/process.js",
  "api/updater.js",
];

export const INVOKE_KEY = "k".repeat(20);

/** What the host writes in place of each placeholder (as JSON string literals). */
export const PLACEHOLDER_VALUES = {
  __ZEPHRUNE_OS_NAME__: "linux",
  __ZEPHRUNE_FETCH_COMMAND__: "plugin:__ZEPHRUNE_CHANNEL__|fetch",
  __ZEPHRUNE_INVOKE_KEY__: INVOKE_KEY,
  __ZEPHRUNE_WINDOW_LABEL__: "main",
  __ZEPHRUNE_WEBVIEW_LABEL__: "main",
  __ZEPHRUNE_PATH_SEP__: "\\",
  __ZEPHRUNE_PATH_DELIMITER__: ";",
};

// Where the pages stand: a bare document on a loopback http origin.
const BLANK_PATH = "/__blank";

/** The scripts as the host injects them: minified as at build time, placeholders filled, plug-in scripts wrapped in a function called at once. */
export async function preparedScripts() {
  const scripts = [];
  for (const name of SCRIPT_ORDER) {
    let source = minifyScript(await readFile(path.join(SCRIPTS_DIR, name), "utf8"), name);
    for (const [placeholder, value] of Object.entries(PLACEHOLDER_VALUES)) {
      source = source.replaceAll(placeholder, JSON.stringify(value));
    }
    if (name.startsWith("plugins/")) source = `(function () {\n${source}\n})();`;
    scripts.push({ name, source });
  }
  return scripts;
}

/**
 * Runs in the page before the start-up scripts. `window.__host` stands in for the host on both
 * transports: it records each call and answers it through `reply(call)`, which returns
 * { outcome: "ok" | "error" | "dropped", value } or { outcome, bytes: [..] } (default: ok, null).
 * The message channel is the webkit stub; the scheme transport is a window.fetch stub that
 * `serveScheme()` installs, or one that `refuseScheme()` installs and that rejects every call
 * (recording it in `attempts`). The bridge takes fetch when it starts, so either is installed
 * before the start-up scripts run.
 */
function installFakeHost() {
  // The host's own, taken before the page can replace them.
  const { Headers } = window;
  const calls = [];
  const waiters = [];
  const logged = [];
  const host = {
    calls,
    logged,
    fetchCount: 0,
    attempts: [],
    reply: () => ({ outcome: "ok", value: null }),
    /** Resolves once at least `count` calls have arrived. */
    waitForCalls(count) {
      return new Promise((resolve) => {
        const check = () => (calls.length >= count ? resolve(calls.slice()) : waiters.push(check));
        check();
      });
    },
    serveScheme() {
      window.fetch = async (url, init) => {
        host.fetchCount += 1;
        const headers = new Headers(init.headers);
        const bytes = headers.get("Content-Type") === "application/octet-stream";
        const body = await new Response(init.body).arrayBuffer();
        const call = {
          transport: "scheme",
          url,
          method: init.method,
          cmd: decodeURIComponent(url.replace("ipc://localhost/", "")),
          callback: Number(headers.get("Zephrune-Callback")),
          error: Number(headers.get("Zephrune-Error")),
          invokeKey: headers.get("Zephrune-Invoke-Key"),
          contentType: headers.get("Content-Type"),
          headers: [...headers],
          kind: bytes ? "bytes" : "json",
          payload: bytes ? Array.from(new Uint8Array(body)) : JSON.parse(new TextDecoder().decode(body)),
        };
        record(call);
        const answer = host.reply(call) || { outcome: "dropped" };
        const answerBytes = answer.bytes !== undefined;
        return new Response(answerBytes ? new Uint8Array(answer.bytes) : answer.text ?? JSON.stringify(answer.value), {
          headers: {
            "Zephrune-Response": answer.outcome,
            "Content-Type": answer.contentType ?? (answerBytes ? "application/octet-stream" : "application/json"),
          },
        });
      };
    },
    refuseScheme() {
      window.fetch = async (url, init) => {
        host.fetchCount += 1;
        const headers = new Headers(init.headers);
        host.attempts.push({ url, callback: Number(headers.get("Zephrune-Callback")), error: Number(headers.get("Zephrune-Error")) });
        throw new TypeError("Failed to fetch");
      };
    },
  };

  function record(call) {
    calls.push(call);
    for (const waiter of waiters.splice(0)) waiter();
  }

  for (const level of ["warn", "error"]) {
    const original = console[level].bind(console);
    console[level] = (...args) => {
      logged.push({ level, text: args.map(String).join(" ") });
      original(...args);
    };
  }

  window.webkit = {
    messageHandlers: {
      ipc: {
        postMessage(text) {
          const message = JSON.parse(text);
          const call = { transport: "message", ...message };
          record(call);
          const answer = host.reply(call) || { outcome: "dropped" };
          // The host answers through the post's reply, later than the post, with a JSON text; a
          // dropped call gets a reply without a value.
          return new Promise((resolve) => {
            setTimeout(() => {
              if (answer.outcome === "dropped") return resolve(undefined);
              const ok = answer.outcome === "ok";
              resolve(JSON.stringify(answer.bytes !== undefined ? { ok, bytes: answer.bytes } : { ok, json: answer.value }));
            }, 0);
          });
        },
      },
    },
  };
  window.__host = host;
}

/**
 * One browser and page server per test file. `open({ scheme, fakeHost })` gives a fresh page
 * with the scripts in place; with scheme true the fake host serves the ipc scheme, with
 * "refuse" its fetch refuses every call, otherwise Chromium refuses it (it cannot fetch ipc:);
 * a refusal moves the calls to the message channel. Without the fake host the page has no
 * webview message handler at all.
 */
export async function startScriptsEnvironment() {
  const server = await startPageServer();
  const browser = await launchBrowser();
  const scripts = await preparedScripts();

  async function open({ scheme = true, fakeHost = true } = {}) {
    const page = await browser.context.newPage();
    const pageErrors = [];
    page.on("pageerror", (error) => pageErrors.push(error));
    if (fakeHost) await page.addInitScript(installFakeHost);
    if (fakeHost && scheme === true) await page.addInitScript(() => window.__host.serveScheme());
    if (fakeHost && scheme === "refuse") await page.addInitScript(() => window.__host.refuseScheme());
    for (const script of scripts) await page.addInitScript({ content: script.source });
    await page.goto(server.origin + BLANK_PATH);
    page.pageErrors = pageErrors;
    return page;
  }

  return {
    origin: server.origin,
    open,
    async close() {
      await browser.close();
      await server.close();
    },
  };
}
