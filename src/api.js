// Client of the Zephrune web service and keeper of the stored connection settings.

const DEFAULT_BASE_URL = "https://app.zephrune.com";
const STORAGE_KEY = "zephrune.config";

const NOT_SIGNED_IN = "Not signed in";
const INVALID_TOKEN = "Invalid token";
const REQUEST_FAILED = "Request failed";

// A plain value rather than an Error: callers branch on `status`, and network or parse
// failures stay the webview's own errors, which carry no status.
function requestFailure(status, message) {
  return { status, message };
}

function withoutTrailingSlashes(address) {
  return address.replace(/\/+$/, "");
}

// An unreadable entry counts as no settings; it stays in storage until overwritten.
function load() {
  try {
    return JSON.parse(localStorage.getItem(STORAGE_KEY)) || {};
  } catch {
    return {};
  }
}

function save(settings) {
  localStorage.setItem(STORAGE_KEY, JSON.stringify(settings));
}

function getConfig() {
  const stored = load();
  return {
    baseUrl: stored.baseUrl || DEFAULT_BASE_URL,
    token: stored.token || null,
  };
}

function setConfig({ baseUrl, token }) {
  save({ baseUrl: withoutTrailingSlashes(baseUrl || DEFAULT_BASE_URL), token });
}

function clear() {
  localStorage.removeItem(STORAGE_KEY);
}

async function connect(baseUrl, token) {
  const base = withoutTrailingSlashes(baseUrl || DEFAULT_BASE_URL);
  const response = await fetch(`${base}/api/me`, {
    headers: { Authorization: `Bearer ${token}` },
  });
  if (!response.ok) {
    throw requestFailure(response.status, response.status === 401 ? INVALID_TOKEN : REQUEST_FAILED);
  }
  // Stored before the body is read: a verified token is kept even if the answer is not JSON.
  setConfig({ baseUrl: base, token });
  return response.json();
}

// Reads the settings afresh on every call, so a request that starts after `clear` has no token.
async function _request(path, options = {}) {
  const { baseUrl, token } = getConfig();
  if (!token) {
    throw requestFailure(0, NOT_SIGNED_IN);
  }
  const headers = new Headers({ Authorization: `Bearer ${token}` });
  new Headers(options.headers).forEach((value, name) => headers.set(name, value));
  const response = await fetch(`${baseUrl}${path}`, { ...options, headers });
  if (!response.ok) {
    throw requestFailure(response.status, REQUEST_FAILED);
  }
  return response.json();
}

function me() {
  return _request("/api/me");
}

function dashboard() {
  return _request("/api/dashboard");
}

// Signing out must always succeed locally, even when the service cannot revoke the token.
async function signOut() {
  try {
    await _request("/api/auth/token", { method: "DELETE" });
  } catch {
    // The stored settings are cleared below whatever the service answered.
  }
  clear();
}

export const ZephruneClient = {
  DEFAULT_BASE_URL,
  STORAGE_KEY,
  getConfig,
  setConfig,
  clear,
  connect,
  _request,
  me,
  dashboard,
  signOut,
};
