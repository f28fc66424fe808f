// The core bundle: pattern record, callback table, the call function and the event delivery function of this document.
(function () {
  "use strict";
  const internals = window.__ZEPHRUNE_INTERNALS__;
  if (!internals || typeof internals.sendCall !== "function") return;
  if (Object.prototype.hasOwnProperty.call(internals, "invoke")) return;

  // Prototype freeze: left off by the configuration, so nothing is frozen here.

  const sendCall = internals.sendCall;
  const fetchCommand = internals.channelFetchCommand;

  /** id -> { handler, once } */
  const callbacks = new Map();

  function newCallbackId() {
    const draw = () => crypto.getRandomValues(new Uint32Array(1))[0];
    // A clash would hand one call's answer to another; redrawing costs nothing.
    let id = draw();
    while (callbacks.has(id)) id = draw();
    return id;
  }

  /** Registers a handler for one answer (once) or for any number of messages; answers its id. */
  function transformCallback(handler, once = false) {
    const id = newCallbackId();
    callbacks.set(id, { handler, once: Boolean(once) });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  /** Delivers a value to the handler of `id`; the host calls this with every answer and channel message. */
  function runCallback(id, data) {
    const entry = callbacks.get(id);
    if (!entry) {
      console.warn(`[ZEPHRUNE] Couldn't find callback id ${id}. This might happen when the page is reloaded while a command was running.`);
      return;
    }
    if (entry.once) callbacks.delete(id);
    if (typeof entry.handler === "function") entry.handler(data);
  }

  function failureText(failure) {
    return failure instanceof Error ? failure.message : String(failure);
  }

  /** Calls a host command; settles with its answer or its failure text. */
  function invoke(cmd, payload = {}, options = {}) {
    return new Promise((resolve, reject) => {
      const callback = transformCallback((value) => {
        unregisterCallback(error);
        resolve(value);
      }, true);
      const error = transformCallback((value) => {
        unregisterCallback(callback);
        reject(value);
      }, true);
      const fail = (failure) => {
        unregisterCallback(callback);
        unregisterCallback(error);
        reject(failureText(failure));
      };
      try {
        Promise.resolve(sendCall({ cmd, callback, error, payload, options })).catch(fail);
      } catch (failure) {
        fail(failure);
      }
    });
  }

  /** Fetches a channel message that the host held back for its size, then delivers it in its place in the stream. */
  function fetchChannelData(channelId, dataId, index) {
    return invoke(fetchCommand, {}, { headers: { "Zephrune-Channel-Id": String(dataId) } }).then(
      (message) => runCallback(channelId, { message, index }),
      (failure) => console.error(failure),
    );
  }

  /** Passes an event to the handlers of the listener ids that it names; listeners removed meanwhile are skipped. */
  function deliverEvent(event, handlerIds) {
    for (const id of handlerIds) {
      if (callbacks.has(id)) runCallback(id, event);
    }
  }

  const members = {
    pattern: Object.freeze({ pattern: "brownfield" }),
    transformCallback,
    unregisterCallback,
    runCallback,
    invoke,
    fetchChannelData,
    deliverEvent,
  };
  for (const [name, value] of Object.entries(members)) {
    Object.defineProperty(internals, name, { value, enumerable: true });
  }
})();
