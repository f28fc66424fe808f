// The link opener's namespace of the global API object.
(function () {
  "use strict";
  const api = window.__ZEPHRUNE__;
  if (!api || Object.prototype.hasOwnProperty.call(api, "opener")) return;
  const invoke = api.core.invoke;

  const opener = Object.freeze({
    openUrl: (url, openWith) => invoke("plugin:opener|open_url", { url, with: openWith }),
    revealItemInDir: (paths) => invoke("plugin:opener|reveal_item_in_dir", { paths: Array.isArray(paths) ? paths : [paths] }),
    openPath: (path, openWith) => invoke("plugin:opener|open_path", { path, with: openWith }),
  });
  Object.defineProperty(api, "opener", { value: opener, enumerable: true });
})();
