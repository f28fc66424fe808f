// The window plug-in's drag regions: a primary press on a marked element moves the window, a double press toggles maximised.
(function () {
  "use strict";
  const internals = window.__ZEPHRUNE_INTERNALS__;
  if (!internals) return;

  const DRAG_REGION_ATTRIBUTE = "data-zephrune-drag-region";

  window.addEventListener("mousedown", (event) => {
    if (event.button !== 0) return;
    const pressed = event.composedPath()[0];
    // Only the marked element itself: its children (buttons, fields) keep their own behaviour.
    if (!pressed || typeof pressed.hasAttribute !== "function" || !pressed.hasAttribute(DRAG_REGION_ATTRIBUTE)) return;
    event.preventDefault();
    const command = event.detail === 2 ? "plugin:window|internal_toggle_maximize" : "plugin:window|start_dragging";
    window.__ZEPHRUNE_INTERNALS__.invoke(command).catch((failure) => console.error(failure));
  });
})();
