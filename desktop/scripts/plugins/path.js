// The path plug-in's page data: the host platform's path separator and path-list delimiter.
(function () {
  "use strict";
  const SEP = __ZEPHRUNE_PATH_SEP__;
  const DELIMITER = __ZEPHRUNE_PATH_DELIMITER__;

  const internals = window.__ZEPHRUNE_INTERNALS__;
  if (!internals || !internals.plugins || Object.prototype.hasOwnProperty.call(internals.plugins, "path")) return;
  Object.defineProperty(internals.plugins, "path", {
    value: Object.freeze({ sep: SEP, delimiter: DELIMITER }),
    enumerable: true,
  });
})();
