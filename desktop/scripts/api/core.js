// The global API object with the core plug-ins' namespaces: thin forwarders to their commands, channels and resources.
(function () {
  "use strict";
  const internals = window.__ZEPHRUNE_INTERNALS__;
  if (!internals || typeof internals.invoke !== "function") return;
  if (Object.prototype.hasOwnProperty.call(window, "__ZEPHRUNE__")) return;

  const invoke = internals.invoke;
  const transformCallback = internals.transformCallback;
  const unregisterCallback = internals.unregisterCallback;

  /** A stream of messages from a host command, delivered in index order. */
  class Channel {
    #id;
    #onmessage = () => {};
    #nextIndex = 0;
    #early = new Map();
    #endIndex;

    constructor(onmessage) {
      if (typeof onmessage === "function") this.#onmessage = onmessage;
      this.#id = transformCallback((value) => this.#receive(value));
    }

    get id() {
      return this.#id;
    }

    set onmessage(handler) {
      this.#onmessage = handler;
    }

    get onmessage() {
      return this.#onmessage;
    }

    #receive(value) {
      if (value === null || typeof value !== "object") return;
      if ("end" in value) {
        if (value.index === this.#nextIndex) unregisterCallback(this.#id);
        else this.#endIndex = value.index;
        return;
      }
      if (value.index !== this.#nextIndex) {
        // Held bodies are fetched separately, so later indexes can overtake earlier ones.
        if (value.index > this.#nextIndex) this.#early.set(value.index, value.message);
        return;
      }
      this.#deliver(value.message);
      while (this.#early.has(this.#nextIndex)) {
        const message = this.#early.get(this.#nextIndex);
        this.#early.delete(this.#nextIndex);
        this.#deliver(message);
      }
      if (this.#nextIndex === this.#endIndex) unregisterCallback(this.#id);
    }

    #deliver(message) {
      this.#nextIndex += 1;
      try {
        this.#onmessage(message);
      } catch (failure) {
        // Thrown again outside the stream, so one faulty handler call does not stop later messages.
        queueMicrotask(() => {
          throw failure;
        });
      }
    }

    toJSON() {
      return `__CHANNEL__:${this.#id}`;
    }
  }

  /** A handle that the host keeps in its resource table until it is closed. */
  class Resource {
    #rid;

    constructor(rid) {
      this.#rid = rid;
    }

    get rid() {
      return this.#rid;
    }

    close() {
      return invoke("plugin:resources|close", { rid: this.rid });
    }
  }

  const toCamelCase = (name) => name.replace(/_([a-z])/g, (_, letter) => letter.toUpperCase());

  /** One function per command, sending its argument object as the payload. */
  function forwarders(plugin, commands, fixed = {}) {
    const namespace = {};
    for (const command of commands) {
      namespace[toCamelCase(command)] = (args = {}) => invoke(`plugin:${plugin}|${command}`, { ...args, ...fixed });
    }
    return namespace;
  }

  /** Byte buffers in an argument object as lists of numbers, the form that the host reads bytes in. */
  function withByteLists(args) {
    const out = {};
    for (const [key, value] of Object.entries(args)) {
      if (value instanceof ArrayBuffer) out[key] = Array.from(new Uint8Array(value));
      else if (ArrayBuffer.isView(value)) out[key] = Array.from(new Uint8Array(value.buffer, value.byteOffset, value.byteLength));
      else out[key] = value;
    }
    return out;
  }

  const WINDOW_COMMANDS = [
    "get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
    "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
    "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "title",
    "current_monitor", "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position",
    "theme", "is_always_on_top", "activity_name", "scene_identifier", "internal_toggle_maximize",
  ];
  const WEBVIEW_COMMANDS = ["get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"];
  const IMAGE_COMMANDS = ["new", "from_bytes", "from_path", "rgba", "size"];
  const MENU_COMMANDS = [
    "new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup", "create_default",
    "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled", "set_enabled", "set_accelerator",
    "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp", "is_checked", "set_checked", "set_icon",
  ];
  const PATH_COMMANDS = ["join", "dirname", "extname", "basename", "is_absolute", "normalize", "resolve", "resolve_directory"];

  const app = {
    getVersion: () => invoke("plugin:app|version", {}),
    getName: () => invoke("plugin:app|name", {}),
    getIdentifier: () => invoke("plugin:app|identifier", {}),
    getBundleType: () => invoke("plugin:app|bundle_type", {}),
    getHostVersion: () => invoke("plugin:app|host_version", {}),
    supportsMultipleWindows: () => invoke("plugin:app|supports_multiple_windows", {}),
  };

  const event = {
    /** Listens for a host event; answers the function that stops listening. */
    async listen(name, handler, options = {}) {
      const target = options.target === undefined ? { kind: "Any" } : options.target;
      const handlerId = transformCallback(handler);
      let eventId;
      try {
        eventId = await invoke("plugin:event|listen", { event: name, target, handler: handlerId });
      } catch (failure) {
        unregisterCallback(handlerId);
        throw failure;
      }
      internals.registerListener(name, eventId, handlerId);
      return () => event.unlisten(name, eventId);
    },
    unlisten(name, eventId) {
      internals.unregisterListener(name, eventId);
      return invoke("plugin:event|unlisten", { event: name, eventId });
    },
    emit: (name, payload) => invoke("plugin:event|emit", { event: name, payload }),
    emitTo: (target, name, payload) => invoke("plugin:event|emit_to", { target, event: name, payload }),
  };

  const currentWindowLabel = internals.metadata ? internals.metadata.currentWindow.label : undefined;
  const windowNamespace = forwarders("window", WINDOW_COMMANDS);
  windowNamespace.getCurrentWindow = () =>
    Object.freeze({ label: currentWindowLabel, ...forwarders("window", WINDOW_COMMANDS, { label: currentWindowLabel }) });

  const namespaces = {
    core: { invoke, transformCallback, Channel, Resource },
    app,
    event,
    path: forwarders("path", PATH_COMMANDS),
    window: windowNamespace,
    webview: forwarders("webview", WEBVIEW_COMMANDS),
    image: Object.fromEntries(
      Object.entries(forwarders("image", IMAGE_COMMANDS)).map(([name, call]) => [name, (args = {}) => call(withByteLists(args))]),
    ),
    menu: forwarders("menu", MENU_COMMANDS),
  };

  // Stays extensible: the opener, process and updater scripts add their namespaces next.
  const api = {};
  for (const [name, namespace] of Object.entries(namespaces)) {
    Object.defineProperty(api, name, { value: Object.freeze(namespace), enumerable: true });
  }
  Object.defineProperty(window, "__ZEPHRUNE__", { value: api, enumerable: true });
})();
