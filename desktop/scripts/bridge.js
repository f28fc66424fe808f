// The command bridge: sends each call to the host over the ipc scheme, or over the message channel once the webview has refused the scheme.
(function () {
  "use strict";
  const OS_NAME = __ZEPHRUNE_OS_NAME__;
  const FETCH_COMMAND = __ZEPHRUNE_FETCH_COMMAND__;
  // Lives only in this closure: nothing that the page can reach holds it.
  const INVOKE_KEY = __ZEPHRUNE_INVOKE_KEY__;

  const internals = window.__ZEPHRUNE_INTERNALS__;
  const ipc = window.__ZEPHRUNE_IPC__;
  if (!internals || !ipc || Object.prototype.hasOwnProperty.call(internals, "sendCall")) return;

  const SCHEME_BASE = "ipc://localhost/";
  // Taken before the page runs: a replaced JSON.stringify would otherwise see the key.
  const stringify = JSON.stringify;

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
    if (init instanceof Headers) return Array.from(init.entries());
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

  /** The value of a message-channel reply: { ok, json } or { ok, bytes: [numbers] }. */
  function replyValue(reply) {
    return Array.isArray(reply.bytes) ? new Uint8Array(reply.bytes).buffer : reply.json;
  }

  async function sendOverMessageChannel(call) {
    const bytes = isBytes(call.payload);
    // No prototype, so a getter that the page puts on Object.prototype (say, toJSON) never
    // runs with this object, which carries the key.
    const message = Object.create(null);
    message.cmd = call.cmd;
    message.callback = call.callback;
    message.error = call.error;
    message.payload = bytes ? Array.from(bytesOf(call.payload)) : call.payload;
    message.kind = bytes ? "bytes" : "json";
    message.invokeKey = INVOKE_KEY;
    message.headers = headerPairs(call.options && call.options.headers);
    const reply = await ipc.postMessage(stringify(message));
    // No reply: the host dropped the call, which stays pending for the life of the document.
    if (reply === null || typeof reply !== "object") return;
    // Anything but an explicit ok is a failure, so a malformed answer cannot pass as success.
    internals.runCallback(reply.ok === true ? call.callback : call.error, replyValue(reply));
  }

  async function sendOverScheme(call) {
    const bytes = isBytes(call.payload);
    // Built before the request: a payload that cannot be sent is the caller's failure, not a
    // refusal of the transport.
    const body = bytes ? call.payload : stringify(call.payload);
    const headers = new Headers(headerPairs(call.options && call.options.headers));
    headers.set("Content-Type", bytes ? "application/octet-stream" : "application/json");
    headers.set("Zephrune-Callback", String(call.callback));
    headers.set("Zephrune-Error", String(call.error));
    headers.set("Zephrune-Invoke-Key", INVOKE_KEY);

    let response;
    try {
      response = await window.fetch(SCHEME_BASE + encodeURIComponent(call.cmd), { method: "POST", body, headers });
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
