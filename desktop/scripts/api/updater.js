// The updater's namespace of the global API object: the check and the update handle object it gives.
(function () {
  "use strict";
  const api = window.__ZEPHRUNE__;
  if (!api || Object.prototype.hasOwnProperty.call(api, "updater")) return;
  const { invoke, Channel, Resource } = api.core;

  // Request headers in any form (a Headers object, an object, a list of pairs) as pairs.
  const headerPairs = window.__ZEPHRUNE_INTERNALS__.headerPairs;

  /** The options' members, with headers as pairs and left out when there are none. */
  function optionsPayload(options) {
    const { headers, ...rest } = options || {};
    const pairs = headerPairs(headers);
    return pairs.length > 0 ? { ...rest, headers: pairs } : rest;
  }

  function progressChannel(onEvent) {
    const channel = new Channel();
    if (typeof onEvent === "function") channel.onmessage = onEvent;
    return channel;
  }

  /** An update that the host offered; its handle stays in the host's table until closed. */
  class Update extends Resource {
    constructor(handle) {
      super(handle.rid);
      this.currentVersion = handle.currentVersion;
      this.version = handle.version;
      this.date = handle.date;
      this.body = handle.body;
      this.rawJson = handle.rawJson;
    }

    downloadAndInstall(onEvent, options) {
      const payload = { ...optionsPayload(options), onEvent: progressChannel(onEvent), rid: this.rid };
      return invoke("plugin:updater|download_and_install", payload);
    }

    download(onEvent, options) {
      const payload = { ...optionsPayload(options), onEvent: progressChannel(onEvent), rid: this.rid };
      return invoke("plugin:updater|download", payload);
    }

    install() {
      return invoke("plugin:updater|install", { rid: this.rid });
    }
  }

  const updater = Object.freeze({
    Update,
    async check(options) {
      const answer = await invoke("plugin:updater|check", optionsPayload(options));
      return answer === null || answer === undefined ? null : new Update(answer);
    },
  });
  Object.defineProperty(api, "updater", { value: updater, enumerable: true });
})();
