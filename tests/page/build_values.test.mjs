// Holds the page's built-in addresses, token prefix and npm package version to the build's values in desktop/build_values.json.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { after, before, test } from "node:test";
import { DEFAULT_ORIGIN } from "../fake-service/server.mjs";
import { REPO_ROOT, SRC_DIR, launchBrowser } from "./harness.mjs";

const values = JSON.parse(await readFile(path.join(REPO_ROOT, "desktop/build_values.json"), "utf8"));

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser.close());

test("the service client's default address is the build's service address", async () => {
  // api.js has no imports, so Node can evaluate it as it is.
  const source = await readFile(path.join(SRC_DIR, "api.js"));
  const { ZephruneClient } = await import(`data:text/javascript;base64,${source.toString("base64")}`);
  assert.equal(ZephruneClient.DEFAULT_BASE_URL, values.serviceUrl);
});

test("the document's placeholder and links come from the build's values", async () => {
  const html = await readFile(path.join(SRC_DIR, "index.html"), "utf8");
  const page = await browser.context.newPage();
  const found = await page.evaluate((markup) => {
    const doc = new DOMParser().parseFromString(markup, "text/html");
    const signUp = [...doc.querySelectorAll("a")].find((a) => a.textContent === "Create one for free");
    return {
      tokenPlaceholder: doc.getElementById("token").getAttribute("placeholder"),
      addressPlaceholder: doc.getElementById("baseUrl").getAttribute("placeholder"),
      tokenLink: doc.getElementById("tokenLink").getAttribute("href"),
      signUp: signUp.getAttribute("href"),
      download: doc.getElementById("update-download").getAttribute("href"),
    };
  }, html);
  await page.close();
  assert.deepEqual(found, {
    tokenPlaceholder: `${values.tokenPrefix}\u2026`,
    addressPlaceholder: values.serviceUrl,
    tokenLink: `${values.serviceUrl}/tokens`,
    signUp: `${values.serviceUrl}/sign-in?utm_source=desktop_app&utm_medium=app&utm_campaign=desktop_setup`,
    download: `${values.makerSite}/download/`,
  });
});

test("the fake service allows the Linux asset origin by default", () => {
  assert.equal(DEFAULT_ORIGIN, `${values.assetScheme}://localhost`);
});

test("the update module's download page is on the build's maker's site", async () => {
  const source = await readFile(path.join(SRC_DIR, "updater.js"), "utf8");
  const match = source.match(/const DOWNLOAD_PAGE = "([^"]+)";/);
  assert.ok(match, "updater.js defines DOWNLOAD_PAGE");
  assert.equal(match[1], `${values.makerSite}/download/`);
});

test("the npm package carries the build's version", async () => {
  const pkg = JSON.parse(await readFile(path.join(REPO_ROOT, "package.json"), "utf8"));
  assert.equal(pkg.version, values.version);
});
