// The labels of the window and webview that this document belongs to.
(function () {
  "use strict";
  const WINDOW_LABEL = __ZEPHRUNE_WINDOW_LABEL__;
  const WEBVIEW_LABEL = __ZEPHRUNE_WEBVIEW_LABEL__;

  const internals = window.__ZEPHRUNE_INTERNALS__;
  if (!internals || Object.prototype.hasOwnProperty.call(internals, "metadata")) return;
  const metadata = Object.freeze({
    currentWindow: Object.freeze({ label: WINDOW_LABEL }),
    currentWebview: Object.freeze({ windowLabel: WINDOW_LABEL, label: WEBVIEW_LABEL }),
  });
  Object.defineProperty(internals, "metadata", { value: metadata, enumerable: true });
})();
