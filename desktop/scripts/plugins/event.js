// The event plug-in's page half: which page handler serves each host listener, and the listener-removal function.
(function () {
  "use strict";
  const internals = window.__ZEPHRUNE_INTERNALS__;
  if (!internals || Object.prototype.hasOwnProperty.call(internals, "unregisterListener")) return;

  /** event name -> Map(event id -> handler callback id) */
  const listeners = new Map();

  function registerListener(event, eventId, handlerId) {
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(eventId, handlerId);
  }

  /** Stops delivering the event to the listener's handler in this document. */
  function unregisterListener(event, eventId) {
    const ofEvent = listeners.get(event);
    if (!ofEvent || !ofEvent.has(eventId)) return;
    internals.unregisterCallback(ofEvent.get(eventId));
    ofEvent.delete(eventId);
    if (ofEvent.size === 0) listeners.delete(event);
  }

  Object.defineProperty(internals, "registerListener", { value: registerListener, enumerable: true });
  Object.defineProperty(internals, "unregisterListener", { value: unregisterListener, enumerable: true });
})();
