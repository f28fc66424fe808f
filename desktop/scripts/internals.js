// The shell marker and the page internals object that the later start-up scripts fill in.
(function () {
  "use strict";
  const own = (target, name) => Object.prototype.hasOwnProperty.call(target, name);

  if (!own(window, "__ZEPHRUNE_SHELL__")) {
    Object.defineProperty(window, "__ZEPHRUNE_SHELL__", { value: true, enumerable: true });
  }
  if (!own(window, "__ZEPHRUNE_INTERNALS__")) {
    const internals = {};
    // Plug-in scripts add their page data here (the path plug-in its separator and delimiter).
    Object.defineProperty(internals, "plugins", { value: {}, enumerable: true });
    Object.defineProperty(window, "__ZEPHRUNE_INTERNALS__", { value: internals, enumerable: true });
  }
})();
