// The webview's message channel as the page sees it: the command bridge's second transport.
(function () {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "__ZEPHRUNE_IPC__")) return;

  // The handler and its postMessage are taken before any page script runs and never looked up
  // again, so a page that later replaces window.webkit or the handler's prototype cannot
  // intercept the messages (they carry the invoke key).
  const apply = Reflect.apply;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.ipc ? handlers.ipc : null;
  const post = handler ? handler.postMessage : null;

  const ipc = Object.freeze({
    /** Posts a text to the host; answers a promise of the host's reply (no value when it gave none). */
    postMessage(text) {
      if (typeof post !== "function") throw new Error("the webview's ipc message handler is not available");
      return apply(post, handler, [text]);
    },
  });
  Object.defineProperty(window, "__ZEPHRUNE_IPC__", { value: ipc, enumerable: true });
})();
