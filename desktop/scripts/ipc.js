// The webview's message channel as the page sees it: the command bridge's second transport.
(function () {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "__ZEPHRUNE_IPC__")) return;

  // Taken before any page script runs, so a page that later replaces window.webkit cannot
  // intercept the messages (they carry the invoke key).
  const apply = Reflect.apply;
  const startupHandler = findHandler();

  function findHandler() {
    const handlers = window.webkit && window.webkit.messageHandlers;
    return handlers && handlers.ipc ? handlers.ipc : null;
  }

  const ipc = Object.freeze({
    /** Posts a text to the host; answers a promise of the host's reply (no value when it gave none). */
    postMessage(text) {
      const handler = startupHandler || findHandler();
      if (!handler) throw new Error("the webview's ipc message handler is not available");
      return apply(handler.postMessage, handler, [text]);
    },
  });
  Object.defineProperty(window, "__ZEPHRUNE_IPC__", { value: ipc, enumerable: true });
})();
