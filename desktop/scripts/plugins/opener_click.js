// The link click handler: links marked for a new window go to the system's default handler instead of the webview.
(function () {
  "use strict";
  const internals = window.__ZEPHRUNE_INTERNALS__;
  if (!internals) return;

  const OPENED_PROTOCOLS = ["http:", "https:", "mailto:", "tel:"];

  // SVG links carry their attributes as animated values.
  function textOf(value) {
    if (typeof value === "string") return value;
    return value && typeof value.baseVal === "string" ? value.baseVal : "";
  }

  function innermostLink(event) {
    return event.composedPath().find((node) => typeof node.nodeName === "string" && node.nodeName.toUpperCase() === "A");
  }

  /** The link's absolute address as the document resolved it, or null when it has none. */
  function linkAddress(link) {
    const written = link.getAttribute("href");
    // An empty attribute resolves to the document itself, which is not an address anyone wrote.
    if (written === null || written.trim() === "") return null;
    try {
      return typeof link.href === "string" ? new URL(link.href) : new URL(written, link.baseURI);
    } catch {
      return null;
    }
  }

  // Fire and forget: a refusal surfaces as an unhandled rejection in the console.
  async function openUrl(url) {
    window.__ZEPHRUNE_INTERNALS__.invoke("plugin:opener|open_url", { url });
  }

  // Bubbling on window, so the page's own element handlers see the click first and can prevent it.
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = innermostLink(event);
    if (!link) return;
    const url = linkAddress(link);
    if (!url) return;
    if (textOf(link.target) !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    if (!OPENED_PROTOCOLS.includes(url.protocol)) return;
    event.preventDefault();
    openUrl(url);
  });
})();
