// The update module against a fake host object: start, silent and manual checks, offers, install with progress, plain words and the menu.
import assert from "node:assert/strict";
import { after, afterEach, before, describe, test } from "node:test";
import { startEnvironment, visible } from "./harness.mjs";

const CHECK_DELAY_MS = 5000;
const CHECK_INTERVAL_MS = 24 * 60 * 60 * 1000;
const DOWNLOAD_PAGE = "https://zephrune.com/download/";

const CONTROL_IDS = ["update-install", "update-download", "update-later", "update-close", "update-progress"];

const WORDS = {
  unverified: "The download could not be verified, so nothing was installed.",
  noInformation: "No update information is available right now. Try again later.",
  unreachable: "Zephrune's update server couldn't be reached. Check your connection and try again.",
  notAllowed: `The app isn't allowed to replace itself where it is installed. Download the new version from ${DOWNLOAD_PAGE}`,
};

/**
 * Runs in the page before its scripts: a stand-in for the host's global API object whose answers
 * follow `plans` (one queue per operation; the last step repeats) and whose calls are logged.
 * A step is { value }, { fail } (rejects with that value), or "hold" (waits for `finish`).
 */
function installFakeHost(config) {
  const fake = {
    calls: [],
    plans: config.plans,
    held: {},
    onEvent: null,
    nextRid: 1,
    // A macrotask that the fake clock does not control, so every promise chain the call started has run.
    tick: () => new Promise((resolve) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = resolve;
      channel.port2.postMessage(0);
    }),
    async finish(name, step) {
      const { resolve, reject } = fake.held[name];
      delete fake.held[name];
      if ("fail" in step) reject(step.fail);
      else resolve(step.value);
      await fake.tick();
    },
    async emit(event) {
      fake.onEvent(event);
      await fake.tick();
    },
  };
  window.__fakeHost = fake;
  if (config.namespaces === null) return;

  function answer(name, toValue = (value) => value) {
    const queue = fake.plans[name] || [{ value: null }];
    const step = queue.length > 1 ? queue.shift() : queue[0];
    if (step === "hold") {
      return new Promise((resolve, reject) => {
        fake.held[name] = { resolve: (value) => resolve(toValue(value)), reject };
      });
    }
    if ("fail" in step) return Promise.reject(step.fail);
    return Promise.resolve(toValue(step.value));
  }

  function updateHandle(version) {
    const rid = fake.nextRid++;
    return {
      rid,
      currentVersion: config.version,
      version,
      date: "2025-01-01T00:00:00Z",
      body: "Notes",
      rawJson: { version },
      downloadAndInstall(...args) {
        fake.calls.push(["downloadAndInstall", rid, args.length, typeof args[0]]);
        fake.onEvent = args[0];
        return answer("downloadAndInstall");
      },
      close() {
        fake.calls.push(["close", rid]);
        return answer("close");
      },
    };
  }

  const app = {
    getVersion() {
      fake.calls.push(["getVersion"]);
      return answer("getVersion", () => config.version);
    },
  };
  if (config.bundleType !== "missing") {
    app.getBundleType = () => {
      fake.calls.push(["getBundleType"]);
      return answer("getBundleType");
    };
  }
  const namespaces = {
    app,
    updater: {
      check(...args) {
        fake.calls.push(["check", args.length]);
        fake.observeCheck?.();
        return answer("check", (version) => (version === null ? null : updateHandle(version)));
      },
    },
    process: {
      relaunch() {
        fake.calls.push(["relaunch"]);
        return answer("relaunch");
      },
    },
    opener: {},
  };
  const api = {};
  for (const name of config.namespaces) Object.defineProperty(api, name, { value: namespaces[name], enumerable: true });
  Object.defineProperty(window, "__ZEPHRUNE__", { value: api, enumerable: true });
}

let env;
let page;
before(async () => {
  env = await startEnvironment();
  // Paused from the start: the module's timers only fire when a test moves the clock.
  await env.context.clock.install({ time: 0 });
  await env.context.clock.pauseAt(1000);
});
after(() => env.close());
afterEach(async () => {
  if (!page) return;
  assert.deepEqual(page.uncaughtErrors, []);
  await page.close();
  page = null;
});

/** Opens the page with a fake host; `plans` as the fake describes, `bundleType` a value, a failure or "missing". */
async function openWithHost({
  version = "0.2.0",
  bundleType = null,
  plans = {},
  namespaces = ["app", "updater", "process", "opener"],
  signedIn = false,
} = {}) {
  const allPlans = { getBundleType: [typeof bundleType === "object" && bundleType !== null ? bundleType : { value: bundleType }], ...plans };
  const script = `(${installFakeHost})(${JSON.stringify({ version, bundleType, plans: allPlans, namespaces })});`;
  page = await env.open({ initScript: { content: script }, settings: signedIn ? env.signedIn() : null });
  await visible(page, signedIn ? "#dashboard" : "#login");
  await tick();
  return page;
}

function tick() {
  return page.evaluate(() => window.__fakeHost.tick());
}

async function runFor(ms) {
  await env.context.clock.runFor(ms);
  await tick();
}

function calls(name) {
  return page.evaluate((wanted) => window.__fakeHost.calls.filter((call) => !wanted || call[0] === wanted), name ?? null);
}

function setPlan(name, steps) {
  return page.evaluate(([operation, queue]) => {
    window.__fakeHost.plans[operation] = queue;
  }, [name, steps]);
}

function finish(name, step) {
  return page.evaluate(([operation, answer]) => window.__fakeHost.finish(operation, answer), [name, step]);
}

function emit(event) {
  return page.evaluate((message) => window.__fakeHost.emit(message), event);
}

function warnings() {
  return page.consoleMessages.filter((message) => message.type === "warning").map((message) => message.text);
}

/** What the person sees of the banner. */
function banner() {
  return page.evaluate((ids) => {
    const $ = (id) => document.getElementById(id);
    const bar = $("update-progress");
    return {
      shown: $("update-banner").checkVisibility(),
      state: $("update-banner").dataset.state ?? null,
      text: $("update-text").textContent,
      figure: $("update-figure").textContent,
      controls: ids.filter((id) => $(id).checkVisibility()),
      bar: bar.hasAttribute("value") ? bar.value : null,
    };
  }, CONTROL_IDS);
}

async function checkByHand() {
  await page.click(".version-line [data-check-updates]");
  await tick();
}

/** Offers `version` through a manual check, ready for "Install and restart". */
async function openWithOffer(version = "1.3.0", options = {}) {
  await openWithHost({ ...options, plans: { check: [{ value: version }], ...options.plans } });
  await checkByHand();
  assert.equal((await banner()).state, "available");
}

describe("start", () => {
  const inactive = [
    { name: "no host object", namespaces: null },
    { name: "no updater namespace", namespaces: ["app", "process", "opener"] },
    { name: "no app namespace", namespaces: ["updater", "process", "opener"] },
  ];
  for (const c of inactive) {
    test(`${c.name}: nothing shows, no check ever runs and nothing is written`, async () => {
      await openWithHost({ namespaces: c.namespaces });
      await runFor(2 * CHECK_INTERVAL_MS);
      const seen = await page.evaluate(() => ({
        updates: [...document.querySelectorAll("[data-updates]")].map((element) => element.classList.contains("hidden")),
        versions: [...document.querySelectorAll("[data-app-version]")].map((element) => element.textContent),
      }));
      assert.deepEqual(seen, { updates: [true, true], versions: ["", ""] });
      assert.equal((await banner()).shown, false);
      assert.deepEqual(await calls(), []);
      assert.deepEqual(page.consoleMessages, []);
    });
  }

  test("writes the version into both places and reveals the update elements; the first check waits", async () => {
    await openWithHost({ version: "0.2.0", signedIn: true });
    const seen = await page.evaluate(() => ({
      updates: [...document.querySelectorAll("[data-updates]")].map((element) => element.classList.contains("hidden")),
      versions: [...document.querySelectorAll("[data-app-version]")].map((element) => element.textContent),
    }));
    assert.deepEqual(seen, { updates: [false, false], versions: ["0.2.0", "0.2.0"] });
    assert.equal(await page.isVisible(".menu-wrap"), true);
    assert.deepEqual(await calls(), [["getVersion"], ["getBundleType"]]);
    assert.deepEqual(warnings(), []);
  });

  test("a failing version leaves the update elements hidden, warns, and never checks", async () => {
    await openWithHost({ plans: { getVersion: [{ fail: "Command plugin:app|version not allowed by ACL" }] } });
    await runFor(2 * CHECK_INTERVAL_MS);
    assert.equal(await page.isVisible(".version-line"), false);
    assert.deepEqual(await calls("check"), []);
    assert.deepEqual(warnings(), ["Updater unavailable: Command plugin:app|version not allowed by ACL"]);
  });
});

describe("silent checks", () => {
  test("run 5 s after start and every 24 h after start, showing nothing when there is no update", async () => {
    await openWithHost();
    const checksAfter = [];
    for (const step of [CHECK_DELAY_MS - 1, 1, CHECK_INTERVAL_MS - CHECK_DELAY_MS - 1, 1, CHECK_INTERVAL_MS]) {
      await runFor(step);
      checksAfter.push((await calls("check")).length);
    }
    assert.deepEqual(checksAfter, [0, 1, 1, 2, 3]);
    // Called without options.
    assert.deepEqual(await calls("check"), [["check", 0], ["check", 0], ["check", 0]]);
    assert.equal((await banner()).shown, false);
    assert.deepEqual(warnings(), []);
  });

  test("an update shows the offer, Later hides it, a failure only warns, and the next find offers it again", async () => {
    await openWithHost({
      plans: { check: [{ value: "1.3.0" }, { fail: "error sending request for url (https://zephrune.com/x.json)" }, { value: "1.3.0" }] },
    });
    await runFor(CHECK_DELAY_MS);
    const offer = { shown: true, state: "available", text: "Zephrune 1.3.0 is available.", figure: "", controls: ["update-install", "update-later"], bar: null };
    assert.deepEqual(await banner(), offer);

    await page.click("#update-later");
    assert.equal((await banner()).shown, false);

    await runFor(CHECK_INTERVAL_MS);
    assert.equal((await banner()).shown, false);
    assert.deepEqual(warnings(), ["Update check failed: error sending request for url (https://zephrune.com/x.json)"]);

    // The failed check kept the first handle, which the next answer supersedes.
    await runFor(CHECK_INTERVAL_MS);
    assert.deepEqual(await banner(), offer);
    assert.deepEqual(await calls("close"), [["close", 1]]);
  });
});

describe("manual checks", () => {
  const outcomes = [
    {
      name: "no update",
      answer: { value: null },
      banner: { state: "info", text: "You're up to date (version 0.2.0).", controls: ["update-close"] },
      warnings: [],
    },
    {
      name: "an update",
      answer: { value: "1.3.0" },
      banner: { state: "available", text: "Zephrune 1.3.0 is available.", controls: ["update-install", "update-later"] },
      warnings: [],
    },
    {
      name: "a failure",
      answer: { fail: "Could not fetch a valid release JSON from the remote" },
      banner: { state: "error", text: `Couldn't check for updates. ${WORDS.noInformation}`, controls: ["update-close"] },
      warnings: ["Update check failed: Could not fetch a valid release JSON from the remote"],
    },
  ];
  for (const c of outcomes) {
    test(`show "checking", then ${c.name}`, async () => {
      await openWithHost({ plans: { check: ["hold"] } });
      await checkByHand();
      assert.deepEqual(await banner(), { shown: true, state: "checking", text: "Checking for updates…", figure: "", controls: [], bar: null });
      await finish("check", c.answer);
      assert.deepEqual(await banner(), { shown: true, figure: "", bar: null, ...c.banner });
      assert.deepEqual(warnings(), c.warnings);
      if (c.banner.controls.includes("update-close")) {
        await page.click("#update-close");
        assert.equal((await banner()).shown, false);
      }
    });
  }

  test("a manual check while a silent one runs shows nothing at all", async () => {
    await openWithHost({ plans: { check: ["hold"] } });
    await runFor(CHECK_DELAY_MS);
    await checkByHand();
    assert.equal((await banner()).shown, false);
    await finish("check", { value: null });
    assert.equal((await banner()).shown, false);
    assert.deepEqual(await calls("check"), [["check", 0]]);
  });

  test("each answer releases the handle before it, ignoring a failed release", async () => {
    await openWithHost({
      plans: {
        check: [{ value: "1.3.0" }, { value: "1.3.0" }, { value: null }],
        close: [{ fail: "The resource id 1 is invalid." }, { value: null }],
      },
    });
    await checkByHand();
    await checkByHand();
    // The same version answers a new handle; the offer stays on screen.
    assert.equal((await banner()).text, "Zephrune 1.3.0 is available.");
    assert.deepEqual(await calls("close"), [["close", 1]]);

    // A silent check without an update drops the offer but leaves the banner as it was.
    await runFor(CHECK_DELAY_MS);
    assert.deepEqual(await calls("close"), [["close", 1], ["close", 2]]);
    assert.equal((await banner()).state, "available");
    await page.click("#update-install");
    assert.deepEqual(await calls("downloadAndInstall"), []);
    assert.deepEqual(warnings(), []);
  });
});

describe("installer kind", () => {
  const debText =
    "Zephrune 1.3.0 is available. You installed the .deb package, which updates through your package manager: download the new .deb from zephrune.com.";
  const cases = [
    { bundleType: "missing", state: "available" },
    { bundleType: { fail: "Command plugin:app|bundle_type not allowed by ACL" }, state: "available" },
    { bundleType: null, state: "available" },
    { bundleType: "", state: "available" },
    { bundleType: "nsis", state: "available" },
    { bundleType: "appimage", state: "available" },
    { bundleType: "deb", state: "deb" },
    { bundleType: "DEB", state: "deb" },
    { bundleType: "Rpm", state: "deb" },
  ];
  for (const c of cases) {
    test(`${JSON.stringify(c.bundleType)} gives "${c.state}"`, async () => {
      await openWithHost({ bundleType: c.bundleType, plans: { check: [{ value: "1.3.0" }] } });
      await runFor(CHECK_DELAY_MS);
      const seen = await banner();
      if (c.state === "available") {
        assert.deepEqual([seen.state, seen.text, seen.controls], ["available", "Zephrune 1.3.0 is available.", ["update-install", "update-later"]]);
      } else {
        assert.deepEqual([seen.state, seen.text, seen.controls], ["deb", debText, ["update-download", "update-later"]]);
        const link = await page.$eval("#update-download", (a) => [a.getAttribute("href"), a.target, a.textContent]);
        assert.deepEqual(link, [DOWNLOAD_PAGE, "_blank", "Download"]);
      }
      assert.deepEqual(warnings(), []);
    });
  }
});

describe("install", () => {
  test("with a size: percentages up to 100 %, then installing, restarting and relaunch", async () => {
    await openWithOffer("1.3.0", { plans: { downloadAndInstall: ["hold"] } });
    await page.click("#update-install");
    const downloading = { shown: true, state: "downloading", text: "Downloading Zephrune 1.3.0…", controls: ["update-progress"] };
    assert.deepEqual(await banner(), { ...downloading, figure: "", bar: null });
    assert.deepEqual(await calls("downloadAndInstall"), [["downloadAndInstall", 1, 1, "function"]]);

    const figures = [];
    await emit({ event: "Started", data: { contentLength: 1000 } });
    for (const chunkLength of [0, 285, 135, 580, 500]) {
      await emit({ event: "Progress", data: { chunkLength } });
      const seen = await banner();
      figures.push([seen.figure, seen.bar]);
    }
    assert.deepEqual(figures, [["0 %", 0], ["29 %", 0.285], ["42 %", 0.42], ["100 %", 1], ["100 %", 1]]);
    await emit({ event: "Paused" });
    assert.deepEqual(await banner(), { ...downloading, figure: "100 %", bar: 1 });

    // Busy: the banner can be neither dismissed nor installed again, and a check asked for now is skipped.
    await page.evaluate(() => ["update-later", "update-close", "update-install"].forEach((id) => document.getElementById(id).click()));
    await checkByHand();
    assert.deepEqual(await banner(), { ...downloading, figure: "100 %", bar: 1 });
    assert.equal((await calls("check")).length, 1);
    assert.equal((await calls("downloadAndInstall")).length, 1);

    await emit({ event: "Finished" });
    assert.deepEqual(await banner(), { ...downloading, text: "Installing Zephrune 1.3.0…", figure: "100 %", bar: 1 });
    await finish("downloadAndInstall", { value: null });
    assert.deepEqual(await banner(), { ...downloading, text: "Restarting Zephrune…", figure: "", bar: 1 });
    assert.deepEqual((await calls()).slice(-2), [["downloadAndInstall", 1, 1, "function"], ["relaunch"]]);
    assert.deepEqual(warnings(), []);
  });

  const sizeless = [
    { name: "a null length", started: { event: "Started", data: { contentLength: null } } },
    { name: "no length member", started: { event: "Started", data: {} } },
  ];
  for (const c of sizeless) {
    test(`without a size (${c.name}): megabytes received and a bar without a level`, async () => {
      await openWithOffer("1.3.0", { plans: { downloadAndInstall: ["hold"] } });
      await page.click("#update-install");
      await emit(c.started);
      const figures = [];
      for (const data of [{}, { chunkLength: 524288 }, { chunkLength: 524288 }, { chunkLength: 2516583 }]) {
        await emit({ event: "Progress", data });
        const seen = await banner();
        figures.push([seen.figure, seen.bar]);
      }
      assert.deepEqual(figures, [["", null], ["0.5 MB", null], ["1.0 MB", null], ["3.4 MB", null]]);
      await emit({ event: "Finished" });
      assert.deepEqual([(await banner()).figure, (await banner()).bar], ["100 %", 1]);
    });
  }

  // Both fail after part of the download, so the retry must start again from an empty bar.
  const failures = [
    {
      name: "the download",
      download: { fail: "`Download request failed with status: 404 Not Found`" },
      relaunch: { value: null },
      warning: "Update install failed: `Download request failed with status: 404 Not Found`",
      text: `Couldn't install the update. ${WORDS.noInformation}`,
    },
    {
      name: "the relaunch",
      download: { value: null },
      relaunch: { fail: "Access is denied. (os error 5)" },
      warning: "Update install failed: Access is denied. (os error 5)",
      text: `Couldn't install the update. ${WORDS.notAllowed}`,
    },
  ];
  for (const c of failures) {
    test(`a failure of ${c.name} explains itself and keeps the offer for another try`, async () => {
      await openWithOffer("1.3.0", { plans: { downloadAndInstall: ["hold"], relaunch: [c.relaunch, { value: null }] } });
      await page.click("#update-install");
      await emit({ event: "Started", data: { contentLength: 1000 } });
      await emit({ event: "Progress", data: { chunkLength: 420 } });
      await finish("downloadAndInstall", c.download);
      assert.deepEqual(await banner(), { shown: true, state: "error", text: c.text, figure: "", controls: ["update-close"], bar: 0.42 });
      assert.deepEqual(warnings(), [c.warning]);

      await page.click("#update-close");
      assert.equal((await banner()).shown, false);
      await page.evaluate(() => document.getElementById("update-install").click());
      const retry = await banner();
      assert.deepEqual([retry.text, retry.figure, retry.bar], ["Downloading Zephrune 1.3.0…", "", null]);
      await finish("downloadAndInstall", { value: null });
      assert.deepEqual(await calls("downloadAndInstall"), [
        ["downloadAndInstall", 1, 1, "function"],
        ["downloadAndInstall", 1, 1, "function"],
      ]);
      assert.equal((await banner()).text, "Restarting Zephrune…");
      assert.equal((await calls("relaunch")).length, c.relaunch.fail ? 2 : 1);
    });
  }
});

describe("plain words", () => {
  const cases = [
    ["The signature verification failed", WORDS.unverified],
    ["Invalid encoding in minisign data", WORDS.unverified],
    ["The update signature does not specify the version it was signed for", WORDS.unverified],
    ["Could not fetch a valid release JSON from the remote", WORDS.noInformation],
    ["server answered with status code 503", WORDS.noInformation],
    ["`Download request failed with status: 404 Not Found`", WORDS.noInformation],
    ["`Download request failed with status: 500 Internal Server Error`", WORDS.unreachable],
    ["error sending request for url (https://zephrune.com/download/latest/update-linux-x86_64.json)", WORDS.unreachable],
    ["failed to lookup address information: DNS failure", WORDS.unreachable],
    ["invalid peer certificate: UnknownIssuer", WORDS.unreachable],
    ["operation Timed Out", WORDS.unreachable],
    ["deadline has elapsed: timeout", WORDS.unreachable],
    ["Permission denied (os error 13)", WORDS.notAllowed],
    ["EACCES: read-only file system", WORDS.notAllowed],
    [
      "The update was signed for version 1.2.0 but the update endpoint announced version 1.3.0. The endpoint response may have been tampered with to force installing a different release.",
      "(The update was signed for version 1.2.0 but the update endpoint announced version 1.3.0. The endpoint response may have been tampered with to force installing a different release.)",
    ],
    ["Invalid padding", "(Invalid padding)"],
    // The host's refusals to take a swap or an address: none is a sentence's case.
    [
      "this copy was not installed as an AppImage, so it cannot replace itself",
      "(this copy was not installed as an AppImage, so it cannot replace itself)",
    ],
    [
      "the new version ended with exit status 1 within 2 seconds; the previous version was put back",
      "(the new version ended with exit status 1 within 2 seconds; the previous version was put back)",
    ],
    [
      "The update package address must use a secure protocol like `https`.",
      "(The update package address must use a secure protocol like `https`.)",
    ],
    [{ message: "connection refused" }, WORDS.unreachable],
    [{ message: "" }, ""],
    ["", ""],
    [null, ""],
  ];
  test("each failure text gives its sentence, in order, and an unknown one shows in parentheses", async () => {
    await openWithHost();
    const seen = [];
    for (const [failure] of cases) {
      await setPlan("check", [{ fail: failure }]);
      await checkByHand();
      seen.push((await banner()).text);
    }
    assert.deepEqual(
      seen,
      cases.map(([, words]) => `Couldn't check for updates. ${words}`),
    );
    assert.equal(warnings().length, cases.length);
  });
});

describe("menu", () => {
  const isOpen = () => page.evaluate(() => !document.getElementById("menu").classList.contains("hidden"));

  test("the button toggles it; a click outside or Escape closes it; a click on its version line does not", async () => {
    await openWithHost({ signedIn: true });
    const seen = [];
    await page.click("#menu-button");
    seen.push(["button", await isOpen()]);
    await page.click("#menu-button");
    seen.push(["button again", await isOpen()]);

    await page.click("#menu-button");
    await page.click(".menu-version");
    seen.push(["its version line", await isOpen()]);
    await page.click("#tenantName");
    seen.push(["outside", await isOpen()]);

    await page.click("#menu-button");
    await page.focus("#search");
    await page.keyboard.press("Escape");
    seen.push(["Escape", await isOpen()]);

    assert.deepEqual(seen, [
      ["button", true],
      ["button again", false],
      ["its version line", true],
      ["outside", false],
      ["Escape", false],
    ]);
  });

  test('its "Check for updates" closes it before the check starts', async () => {
    await openWithHost({ signedIn: true, plans: { check: ["hold"] } });
    await page.evaluate(() => {
      window.__fakeHost.menuOpenAtCheck = [];
      window.__fakeHost.observeCheck = () =>
        window.__fakeHost.menuOpenAtCheck.push(!document.getElementById("menu").classList.contains("hidden"));
    });
    await page.click("#menu-button");
    await page.click("#menu [data-check-updates]");
    assert.deepEqual(await page.evaluate(() => window.__fakeHost.menuOpenAtCheck), [false]);
    assert.equal(await isOpen(), false);
    assert.equal((await banner()).state, "checking");
  });
});
