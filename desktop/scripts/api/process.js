// The process plug-in's namespace of the global API object.
(function () {
  "use strict";
  const api = window.__ZEPHRUNE__;
  if (!api || Object.prototype.hasOwnProperty.call(api, "process")) return;
  const invoke = api.core.invoke;

  const process = Object.freeze({
    relaunch: () => invoke("plugin:process|restart", {}),
    exit: (code = 0) => invoke("plugin:process|exit", { code }),
  });
  Object.defineProperty(api, "process", { value: process, enumerable: true });
})();
