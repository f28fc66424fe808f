// Shared set-up of the page tests: the page served from a loopback origin, the fake service
// allowing that origin, and a headless Chromium with a throw-away profile.
import http from "node:http";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { DEFAULT_TOKEN, startFakeService } from "../fake-service/server.mjs";

export const REPO_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const SRC_DIR = path.join(REPO_ROOT, "src");
export const STORAGE_KEY = "zephrune.config";

const CHROMIUM = "/usr/bin/chromium";
const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

const MEDIA_TYPES = {
  ".html": "text/html; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
};

const PAGE_FILES = ["index.html", "styles.css", "app.js", "api.js", "updater.js"];

// Where a test stands before the page loads, to put the stored settings in place.
const BLANK_PATH = "/__blank";

/** Serves src/ on 127.0.0.1; like the host, unknown paths get the start page. */
export async function startPageServer() {
  const server = http.createServer(async (request, response) => {
    const pathname = new URL(request.url, "http://page.invalid").pathname;
    if (pathname === BLANK_PATH) {
      response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
      response.end("<!DOCTYPE html><title>blank</title>");
      return;
    }
    const file = PAGE_FILES.includes(pathname.slice(1)) ? pathname.slice(1) : "index.html";
    const body = await readFile(path.join(SRC_DIR, file));
    response.writeHead(200, { "Content-Type": MEDIA_TYPES[path.extname(file)], "Cache-Control": "no-store" });
    response.end(body);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    close() {
      server.closeAllConnections?.();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}

/** Headless Chromium on a fresh temporary profile; `close` removes the profile. */
export async function launchBrowser(options = {}) {
  const profile = await mkdtemp(path.join(os.tmpdir(), "zephrune-page-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: { width: 1100, height: 760 },
    ...options,
  });
  return {
    context,
    async close() {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

/**
 * Everything one test file needs: `open` loads the page with the given stored settings
 * (an object is stored as JSON, a string as is, null for none).
 */
export async function startEnvironment(serviceOptions = {}) {
  const pageServer = await startPageServer();
  const service = await startFakeService({ ...serviceOptions, origins: [pageServer.origin] });
  const browser = await launchBrowser();

  async function open({ settings = null, viewport, colorScheme, initScript } = {}) {
    const page = await browser.context.newPage();
    if (initScript) await page.addInitScript(initScript);
    const problems = [];
    page.on("pageerror", (error) => problems.push(error));
    const consoleMessages = [];
    page.on("console", (message) => consoleMessages.push({ type: message.type(), text: message.text() }));
    if (viewport) await page.setViewportSize(viewport);
    if (colorScheme) await page.emulateMedia({ colorScheme });
    await page.goto(pageServer.origin + BLANK_PATH);
    await page.evaluate(
      ([key, value]) => {
        localStorage.clear();
        if (value !== null) localStorage.setItem(key, value);
      },
      [STORAGE_KEY, settings === null || typeof settings === "string" ? settings : JSON.stringify(settings)],
    );
    await page.goto(`${pageServer.origin}/index.html`);
    page.uncaughtErrors = problems;
    // Collected from before the page's own scripts run, so warnings written at start are kept too.
    page.consoleMessages = consoleMessages;
    return page;
  }

  return {
    service,
    pageOrigin: pageServer.origin,
    /** The browser context that every page of this environment shares (its clock, for one). */
    context: browser.context,
    open,
    /** Settings for a person signed in to the fake service. */
    signedIn(overrides = {}) {
      return { baseUrl: service.url, token: DEFAULT_TOKEN, ...overrides };
    },
    async close() {
      await browser.close();
      await service.close();
      await pageServer.close();
    },
  };
}

/** The raw stored settings entry, or null. */
export function storedSettings(page) {
  return page.evaluate((key) => localStorage.getItem(key), STORAGE_KEY);
}

/** Waits until an element is displayed (not hidden by class or style). */
export function visible(page, selector) {
  return page.locator(selector).first().waitFor({ state: "visible", timeout: 5000 });
}

export function isVisible(page, selector) {
  return page.locator(selector).first().isVisible();
}

/** An address on loopback where nothing listens, for a service that cannot be reached. */
export async function unreachableAddress() {
  const server = http.createServer();
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return `http://127.0.0.1:${port}`;
}

/** Waits until the page has had no network traffic for a moment, so absent requests can be asserted. */
export function settled(page) {
  return page.waitForLoadState("networkidle");
}
