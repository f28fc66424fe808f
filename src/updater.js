// Update module of the page: the running version, silent and manual update checks, the offer banner, install with progress and relaunch.

const CHECK_DELAY_MS = 5 * 1000;
const CHECK_INTERVAL_MS = 24 * 60 * 60 * 1000;
const DOWNLOAD_PAGE = "https://zephrune.com/download/";

const TEXT_CHECKING = "Checking for updates…";
const TEXT_RESTARTING = "Restarting Zephrune…";
const PREFIX_CHECK_FAILED = "Couldn't check for updates. ";
const PREFIX_INSTALL_FAILED = "Couldn't install the update. ";

const WARNING_UNAVAILABLE = "Updater unavailable:";
const WARNING_CHECK_FAILED = "Update check failed:";
const WARNING_INSTALL_FAILED = "Update install failed:";

// The updater's failure texts are written for developers; the first pattern that matches decides
// the sentence. The order matters: a download answered 404 also holds "request".
const PLAIN_WORDS = [
  [/signature|minisign|verif/i, "The download could not be verified, so nothing was installed."],
  [/valid release JSON|status code|404/i, "No update information is available right now. Try again later."],
  [
    /request|connect|dns|resolve|network|tls|certificate|timed? ?out/i,
    "Zephrune's update server couldn't be reached. Check your connection and try again.",
  ],
  [
    /permission|denied|read-only|EACCES/i,
    `The app isn't allowed to replace itself where it is installed. Download the new version from ${DOWNLOAD_PAGE}`,
  ],
];

const BYTES_PER_MB = 1048576;

// Which banner controls each state shows; every other control is hidden.
const CONTROLS_BY_STATE = {
  "update-install": ["available"],
  "update-download": ["deb"],
  "update-later": ["available", "deb"],
  "update-close": ["info", "error"],
  "update-progress": ["downloading"],
};

// Read once: the host builds the object before any page script runs, and a page opened elsewhere has none.
const host = window.__ZEPHRUNE__;

let currentVersion = "";
let bundleType = null;
let pending = null;
let busy = false;

const $ = (id) => document.getElementById(id);

async function init() {
  if (!host || !host.updater || !host.app) return;

  currentVersion = await host.app.getVersion();
  bundleType = await readBundleType();

  for (const element of document.querySelectorAll("[data-app-version]")) element.textContent = currentVersion;
  for (const element of document.querySelectorAll("[data-updates]")) element.classList.remove("hidden");

  for (const element of document.querySelectorAll("[data-check-updates]")) {
    element.addEventListener("click", () => {
      closeMenu();
      check(true);
    });
  }
  $("update-later").addEventListener("click", hideBanner);
  $("update-close").addEventListener("click", hideBanner);
  $("update-install").addEventListener("click", install);
  wireMenu();

  // Both timers start together, so the daily checks keep to the start time rather than to the first check.
  setTimeout(() => check(false), CHECK_DELAY_MS);
  setInterval(() => check(false), CHECK_INTERVAL_MS);
}

// An older host may lack the operation; any failure just means the installer kind is unknown.
async function readBundleType() {
  if (typeof host.app.getBundleType !== "function") return null;
  try {
    return (await host.app.getBundleType()) || null;
  } catch {
    return null;
  }
}

// Such a package belongs to the system's package manager, which the in-app updater cannot replace.
function installedByPackageManager() {
  if (typeof bundleType !== "string") return false;
  const kind = bundleType.toLowerCase();
  return kind === "deb" || kind === "rpm";
}

async function check(manual) {
  if (busy) return;
  busy = true;
  try {
    if (manual) showBanner("checking", TEXT_CHECKING);
    let update;
    try {
      update = await host.updater.check();
    } catch (failure) {
      console.warn(WARNING_CHECK_FAILED, failure);
      if (manual) showBanner("error", PREFIX_CHECK_FAILED + plainWords(failure));
      return;
    }
    // Every answer is a new handle, so the one on offer until now would stay in the host's table for good.
    if (pending && pending !== update) release(pending);
    pending = update || null;
    if (pending) offer(pending);
    else if (manual) showBanner("info", `You're up to date (version ${currentVersion}).`);
  } finally {
    busy = false;
  }
}

// Not awaited: a handle the host no longer knows changes nothing for the person.
function release(update) {
  Promise.resolve()
    .then(() => update.close())
    .catch(() => {});
}

function offer(update) {
  if (installedByPackageManager()) {
    const site = new URL(DOWNLOAD_PAGE).hostname;
    showBanner(
      "deb",
      `Zephrune ${update.version} is available. You installed the .deb package, which updates through your package manager: download the new .deb from ${site}.`,
    );
    return;
  }
  showBanner("available", `Zephrune ${update.version} is available.`);
}

async function install() {
  if (!pending || busy) return;
  busy = true;
  const update = pending;
  const version = update.version;
  let total = 0;
  let received = 0;
  try {
    showBanner("downloading", `Downloading Zephrune ${version}…`);
    setProgress(null, 0);
    await update.downloadAndInstall((progress) => {
      switch (progress && progress.event) {
        case "Started":
          total = byteCount(progress.data && progress.data.contentLength);
          break;
        case "Progress":
          received += byteCount(progress.data && progress.data.chunkLength);
          setProgress(total !== 0 ? received / total : null, received);
          break;
        case "Finished":
          showBanner("downloading", `Installing Zephrune ${version}…`);
          setProgress(1);
          break;
        default:
          break;
      }
    });
    // Shown first: the program may end before the relaunch call answers.
    showBanner("downloading", TEXT_RESTARTING);
    await host.process.relaunch();
  } catch (failure) {
    console.warn(WARNING_INSTALL_FAILED, failure);
    showBanner("error", PREFIX_INSTALL_FAILED + plainWords(failure));
  } finally {
    busy = false;
  }
}

function byteCount(value) {
  return typeof value === "number" && Number.isFinite(value) && value > 0 ? value : 0;
}

function plainWords(failure) {
  const text = failureText(failure);
  for (const [pattern, words] of PLAIN_WORDS) {
    if (pattern.test(text)) return words;
  }
  return text === "" ? "" : `(${text})`;
}

function failureText(failure) {
  if (failure === null || failure === undefined) return "";
  if (typeof failure.message === "string" && failure.message !== "") return failure.message;
  if (typeof failure === "string") return failure;
  try {
    const text = String(failure);
    // A bare object's default text says nothing to anyone.
    return text === "[object Object]" ? "" : text;
  } catch {
    return "";
  }
}

function showBanner(state, text) {
  const banner = $("update-banner");
  banner.dataset.state = state;
  $("update-text").textContent = text;
  $("update-figure").textContent = "";
  for (const [id, states] of Object.entries(CONTROLS_BY_STATE)) {
    $(id).classList.toggle("hidden", !states.includes(state));
  }
  banner.classList.remove("hidden");
}

function hideBanner() {
  if (busy) return;
  $("update-banner").classList.add("hidden");
}

// A percentage when the server sent the size, the megabytes received otherwise.
function setProgress(fraction, bytes) {
  const bar = $("update-progress");
  const figure = $("update-figure");
  if (fraction === null) {
    bar.removeAttribute("value");
    figure.textContent = bytes ? `${(bytes / BYTES_PER_MB).toFixed(1)} MB` : "";
    return;
  }
  const capped = Math.min(fraction, 1);
  bar.value = capped;
  // Rounded to 12 digits first, so that 57 of 200 gives 29 % and not the 28 % of 28.499999999999996.
  const percent = Math.round(Number((capped * 100).toPrecision(12)));
  figure.textContent = `${percent} %`;
}

function wireMenu() {
  const menu = $("menu");
  $("menu-button").addEventListener("click", (event) => {
    // Otherwise the document's handler below would close the menu again at once.
    event.stopPropagation();
    menu.classList.toggle("hidden");
  });
  document.addEventListener("click", (event) => {
    if (!menu.contains(event.target)) closeMenu();
  });
  document.addEventListener("keydown", (event) => {
    if (event.key === "Escape") closeMenu();
  });
}

function closeMenu() {
  $("menu").classList.add("hidden");
}

init().catch((failure) => console.warn(WARNING_UNAVAILABLE, failure));
