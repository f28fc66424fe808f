// Dashboard of the page: sign-in with an access token, the bookmark cards, the search filter and sign-out.
import { ZephruneClient } from "./api.js";

const MESSAGE_TOKEN_EXPIRED = "This token no longer works. Paste a new one.";
const MESSAGE_SERVICE_UNREACHABLE = "Couldn't reach Zephrune. Check your connection.";
const MESSAGE_TOKEN_INVALID = "This token is not valid. Check it, or create a new one.";
const MESSAGE_ADDRESS_UNREACHABLE = "Couldn't reach that address.";

const FALLBACK_TENANT_NAME = "Zephrune";

// Bookmark addresses come from the service; anything but these schemes (javascript:, data:, file:…)
// could run or open something inside the window instead of the browser, so such cards point nowhere.
const LINK_PROTOCOLS = new Set(["http:", "https:", "mailto:", "tel:"]);

const $ = (id) => document.getElementById(id);

function withoutTrailingSlashes(address) {
  return address.replace(/\/+$/, "");
}

function show(element) {
  element.classList.remove("hidden");
}

function hide(element) {
  element.classList.add("hidden");
}

async function boot() {
  const { baseUrl, token } = ZephruneClient.getConfig();
  $("baseUrl").value = baseUrl === ZephruneClient.DEFAULT_BASE_URL ? "" : baseUrl;
  setTokenLink(baseUrl);
  if (!token) {
    showLogin();
    return;
  }
  try {
    renderDashboard(await ZephruneClient.dashboard(), baseUrl);
  } catch (failure) {
    if (failure?.status === 401) {
      ZephruneClient.clear();
      showLogin(MESSAGE_TOKEN_EXPIRED);
      return;
    }
    // The settings are kept so that the next start tries again.
    showLogin(MESSAGE_SERVICE_UNREACHABLE);
  }
}

function setTokenLink(address) {
  $("tokenLink").href = `${withoutTrailingSlashes(address || ZephruneClient.DEFAULT_BASE_URL)}/tokens`;
}

function showLogin(message) {
  hide($("dashboard"));
  show($("login"));
  const error = $("login-error");
  if (message) {
    error.textContent = message;
    show(error);
  } else {
    hide(error);
  }
}

function renderDashboard(dashboardDocument, baseUrl) {
  hide($("login"));
  show($("dashboard"));
  $("tenantName").textContent = (dashboardDocument.tenant && dashboardDocument.tenant.name) || FALLBACK_TENANT_NAME;

  const grid = $("grid");
  grid.replaceChildren();
  const categories = dashboardDocument.categories || [];
  const anyBookmark = categories.some((category) => category.bookmarks && category.bookmarks.length > 0);
  $("empty").classList.toggle("hidden", anyBookmark);

  for (const category of categories) {
    const section = document.createElement("section");
    section.className = "category";
    const heading = document.createElement("h2");
    heading.textContent = category.title || "";
    const cards = document.createElement("div");
    cards.className = "cards";
    for (const bookmark of category.bookmarks || []) {
      cards.append(bookmarkCard(bookmark, baseUrl));
    }
    section.append(heading, cards);
    grid.append(section);
  }
  wireSearch();
}

function linkAddress(url) {
  if (!url) {
    return "#";
  }
  let protocol;
  try {
    protocol = new URL(url).protocol;
  } catch {
    // Not absolute: it resolves inside the page, which opens nothing outside it.
    return url;
  }
  return LINK_PROTOCOLS.has(protocol) ? url : "#";
}

function imageAddress(image, baseUrl) {
  if (image.startsWith("http://") || image.startsWith("https://")) {
    return image;
  }
  return `${withoutTrailingSlashes(baseUrl)}${image}`;
}

function bookmarkCard(bookmark, baseUrl) {
  const card = document.createElement("a");
  card.className = "bookmark";
  card.href = linkAddress(bookmark.url);
  card.target = "_blank";
  card.rel = "noopener";
  card.dataset.search = `${bookmark.title || ""} ${bookmark.description || ""}`.toLowerCase();

  const tile = document.createElement("div");
  tile.className = "favicon";
  if (bookmark.image) {
    const picture = document.createElement("img");
    picture.alt = "";
    picture.addEventListener("error", () => {
      tile.textContent = initial(bookmark.title);
    });
    picture.src = imageAddress(bookmark.image, baseUrl);
    tile.append(picture);
  } else {
    tile.textContent = initial(bookmark.title);
  }

  const meta = document.createElement("div");
  meta.className = "meta";
  const title = document.createElement("div");
  title.className = "title";
  title.textContent = bookmark.title || bookmark.url || "";
  meta.append(title);
  if (bookmark.description) {
    const description = document.createElement("div");
    description.className = "desc";
    description.textContent = bookmark.description;
    meta.append(description);
  }

  card.append(tile, meta);
  return card;
}

function initial(title) {
  const trimmed = (title || "?").trim();
  return trimmed ? trimmed.charAt(0).toUpperCase() : "?";
}

// Assigned rather than added, so rendering again never stacks a second filter.
function wireSearch() {
  $("search").oninput = () => {
    const query = $("search").value.trim().toLowerCase();
    for (const card of document.querySelectorAll(".bookmark")) {
      const matches = !query || card.dataset.search.includes(query);
      card.style.display = matches ? "" : "none";
    }
    for (const section of document.querySelectorAll(".category")) {
      const anyShown = [...section.querySelectorAll(".bookmark")].some((card) => card.style.display !== "none");
      section.style.display = anyShown ? "" : "none";
    }
  };
}

async function signIn(event) {
  event.preventDefault();
  const token = $("token").value.trim();
  const baseUrl = $("baseUrl").value.trim() || ZephruneClient.DEFAULT_BASE_URL;
  const submit = $("submit");
  submit.disabled = true;
  try {
    await ZephruneClient.connect(baseUrl, token);
    $("token").value = "";
    boot();
  } catch (failure) {
    showLogin(failure?.status === 401 ? MESSAGE_TOKEN_INVALID : MESSAGE_ADDRESS_UNREACHABLE);
  } finally {
    submit.disabled = false;
  }
}

async function signOut() {
  await ZephruneClient.signOut();
  showLogin();
}

$("baseUrl").addEventListener("input", () => setTokenLink($("baseUrl").value.trim()));
$("login-form").addEventListener("submit", signIn);
$("signout").addEventListener("click", signOut);
boot();
