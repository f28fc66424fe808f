// The command bridge: sends each call to the host over the ipc scheme, or over the message channel once the webview has refused the scheme.
(function () {
  "use strict";
  const OS_NAME = __ZEPHRUNE_OS_NAME__;
  const FETCH_COMMAND = __ZEPHRUNE_FETCH_COMMAND__;
  // Lives only in this closure. What it is handed to (fetch, the serialiser, the message
  // channel's postMessage) is taken below, before any page script runs, and the objects that
  // carry it have no prototype: a page that later replaces fetch, Headers, JSON.stringify or
  // postMessage, or puts getters on Object.prototype, never sees it.
  const INVOKE_KEY = __ZEPHRUNE_INVOKE_KEY__;

  const internals = window.__ZEPHRUNE_INTERNALS__;
  const ipc = window.__ZEPHRUNE_IPC__;
  if (!internals || !ipc || Object.prototype.hasOwnProperty.call(internals, "sendCall")) return;

  const SCHEME_BASE = "ipc://localhost/";
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const create = Object.create;
  const HeadersOf = window.Headers;
  const fetchOf = typeof window.fetch === "function" ? window.fetch.bind(window) : null;
  const postMessage = ipc.postMessage;
  const INTERNAL_HEADERS = ["content-type", "zephrune-callback", "zephrune-error", "zephrune-invoke-key"];

  // Once the webview refuses the scheme it keeps refusing it for this document, so every
  // later call goes straight to the message channel.
  let useMessageChannel = false;

  function isBytes(payload) {
    return payload instanceof Uint8Array || payload instanceof ArrayBuffer;
  }

  function bytesOf(payload) {
    return payload instanceof ArrayBuffer ? new Uint8Array(payload) : payload;
  }

  /** Caller headers (a Headers object, an object or a list of pairs) as [name, value] pairs. */
  function headerPairs(init) {
    if (init === undefined || init === null) return [];
    if (init instanceof HeadersOf) return Array.from(init.entries());
    if (typeof init[Symbol.iterator] === "function") {
      return Array.from(init, (pair) => [String(pair[0]), String(pair[1])]);
    }
    return Object.entries(init).map(([name, value]) => [name, String(value)]);
  }

  function mediaType(response) {
    return (response.headers.get("Content-Type") || "").split(";")[0].trim().toLowerCase();
  }

  function readBody(response) {
    switch (mediaType(response)) {
      case "application/json":
        return response.json();
      case "application/octet-stream":
        return response.arrayBuffer();
      default:
        return response.text();
    }
  }

  /** The value of a message-channel reply (a JSON text): { ok, json } or { ok, bytes: [numbers] }. */
  function replyValue(reply) {
    return Array.isArray(reply.bytes) ? new Uint8Array(reply.bytes).buffer : reply.json;
  }

  async function sendOverMessageChannel(call) {
    const bytes = isBytes(call.payload);
    // No prototype, so a getter that the page puts on Object.prototype (say, toJSON) never
    // runs with this object, which carries the key.
    const message = create(null);
    message.cmd = call.cmd;
    message.callback = call.callback;
    message.error = call.error;
    message.payload = bytes ? Array.from(bytesOf(call.payload)) : call.payload;
    message.kind = bytes ? "bytes" : "json";
    message.invokeKey = INVOKE_KEY;
    message.headers = headerPairs(call.options && call.options.headers);
    const text = await postMessage(stringify(message));
    // No reply: the host dropped the call, which stays pending for the life of the document.
    if (typeof text !== "string") return;
    const reply = parse(text);
    if (reply === null || typeof reply !== "object") return;
    // Anything but an explicit ok is a failure, so a malformed answer cannot pass as success.
    internals.runCallback(reply.ok === true ? call.callback : call.error, replyValue(reply));
  }

  async function sendOverScheme(call) {
    const bytes = isBytes(call.payload);
    // Built before the request: a payload that cannot be sent is the caller's failure, not a
    // refusal of the transport.
    const body = bytes ? call.payload : stringify(call.payload);
    // A record without prototype: fetch reads its own properties only, where a Headers object or
    // a list of pairs would go through iterators that the page can replace.
    const record = create(null);
    for (const [name, value] of headerPairs(call.options && call.options.headers)) {
      if (INTERNAL_HEADERS.includes(name.toLowerCase())) continue;
      record[name] = name in record ? `${record[name]}, ${value}` : value;
    }
    record["Content-Type"] = bytes ? "application/octet-stream" : "application/json";
    record["Zephrune-Callback"] = String(call.callback);
    record["Zephrune-Error"] = String(call.error);
    record["Zephrune-Invoke-Key"] = INVOKE_KEY;
    const init = create(null);
    init.method = "POST";
    init.body = body;
    init.headers = record;

    let response;
    try {
      if (!fetchOf) throw new TypeError("fetch is not available");
      response = await fetchOf(SCHEME_BASE + encodeURIComponent(call.cmd), init);
    } catch (refusal) {
      if (!useMessageChannel) {
        useMessageChannel = true;
        console.warn("[ZEPHRUNE] The ipc scheme was refused; this page sends its calls through the message channel from now on.", refusal);
      }
      return sendOverMessageChannel(call);
    }

    const outcome = response.headers.get("Zephrune-Response");
    // A dropped call stays pending for the life of the document, as the host intends.
    if (outcome === "dropped") return;
    const value = await readBody(response);
    // Anything but an explicit "ok" is a failure, so a malformed answer cannot pass as success.
    internals.runCallback(outcome === "ok" ? call.callback : call.error, value);
  }

  /**
   * Sends one call: { cmd, callback, error, payload, options }. The answer arrives through
   * internals.runCallback; a rejected promise means the call could not be sent or answered.
   */
  function sendCall(call) {
    return useMessageChannel ? sendOverMessageChannel(call) : sendOverScheme(call);
  }

  Object.defineProperty(internals, "sendCall", { value: sendCall });
  Object.defineProperty(internals, "headerPairs", { value: headerPairs });
  Object.defineProperty(internals, "channelFetchCommand", { value: FETCH_COMMAND });
  Object.defineProperty(internals, "osName", { value: OS_NAME, enumerable: true });
})();
