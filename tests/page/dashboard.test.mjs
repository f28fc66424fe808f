// Dashboard rendering with every fallback of the document's fields, pictures, and the search filter.
import assert from "node:assert/strict";
import { after, before, beforeEach, describe, test } from "node:test";
import { SAMPLE_DASHBOARD } from "../fake-service/server.mjs";
import { isVisible, startEnvironment, visible } from "./harness.mjs";

let env;
before(async () => {
  env = await startEnvironment();
});
after(() => env.close());
beforeEach(() => env.service.reset());

async function openDashboard(document, options = {}) {
  env.service.setDashboard(document);
  const page = await env.open({ settings: env.signedIn(), ...options });
  await visible(page, "#dashboard");
  return page;
}

// Notes the address of every picture as it enters the document, before a failed load removes it.
function recordPictureSources() {
  window.pictureSources = [];
  new MutationObserver((records) => {
    for (const record of records) {
      for (const node of record.addedNodes) {
        if (node.querySelectorAll) {
          for (const img of node.querySelectorAll("img")) window.pictureSources.push(img.getAttribute("src"));
        }
      }
    }
  }).observe(document, { childList: true, subtree: true });
}

function describeCards(page) {
  return page.$$eval(".bookmark", (cards) =>
    cards.map((card) => ({
      href: card.getAttribute("href"),
      target: card.getAttribute("target"),
      rel: card.getAttribute("rel"),
      search: card.dataset.search,
      tile: card.querySelector(".favicon").textContent,
      image: card.querySelector(".favicon img")?.getAttribute("src") ?? null,
      title: card.querySelector(".meta .title").textContent,
      desc: card.querySelector(".meta .desc")?.textContent ?? null,
    })),
  );
}

describe("rendering", () => {
  test("fills every missing field with its stand-in", async () => {
    const page = await openDashboard({
      categories: [
        {
          bookmarks: [
            { url: "https://only-url.example" },
            { title: "no address", description: "" },
            { url: "https://blank.example", title: "   " },
            { url: "mailto:team@example.com", title: "écrire", description: "Mail" },
          ],
        },
        { title: "Nothing yet", bookmarks: [] },
        { title: "No list" },
      ],
    });
    assert.equal(await page.textContent("#tenantName"), "Zephrune");
    assert.deepEqual(await page.$$eval("#grid > section.category > h2", (hs) => hs.map((h) => h.textContent)), [
      "",
      "Nothing yet",
      "No list",
    ]);
    assert.deepEqual(await page.$$eval("#grid .category", (ss) => ss.map((s) => s.querySelectorAll(".cards > a.bookmark").length)), [4, 0, 0]);
    assert.equal(await isVisible(page, "#empty"), false);

    const common = { target: "_blank", rel: "noopener", image: null };
    assert.deepEqual(await describeCards(page), [
      { ...common, href: "https://only-url.example", search: " ", tile: "?", title: "https://only-url.example", desc: null },
      { ...common, href: "#", search: "no address ", tile: "N", title: "no address", desc: null },
      { ...common, href: "https://blank.example", search: "    ", tile: "?", title: "   ", desc: null },
      { ...common, href: "mailto:team@example.com", search: "écrire mail", tile: "É", title: "écrire", desc: "Mail" },
    ]);
    // "#" is the page's own address with an empty fragment.
    const resolved = await page.$eval(".bookmark:nth-child(2)", (card) => card.href);
    assert.equal(resolved, `${env.pageOrigin}/index.html#`);
    await page.close();
  });

  test("shows the empty message exactly when no category has a bookmark", async () => {
    const cases = [
      { name: "no categories member", document: { tenant: { name: "T" } }, sections: 0, empty: true },
      { name: "every category empty", document: { categories: [{ title: "A", bookmarks: [] }, { title: "B" }] }, sections: 2, empty: true },
      { name: "one bookmark", document: { categories: [{ title: "A", bookmarks: [] }, { bookmarks: [{ title: "x" }] }] }, sections: 2, empty: false },
    ];
    for (const c of cases) {
      const page = await openDashboard(c.document);
      assert.equal(await page.locator("#grid .category").count(), c.sections, c.name);
      assert.equal(await isVisible(page, "#empty"), c.empty, c.name);
      if (c.sections > 0) {
        assert.equal(await isVisible(page, "#grid .category h2"), true, c.name);
      }
      await page.close();
    }
  });

  test("shows markup in the document as text", async () => {
    const page = await openDashboard({
      tenant: { name: "<i>Acme</i>" },
      categories: [
        {
          title: "<b>Tools</b>",
          bookmarks: [
            {
              url: "https://x.example",
              title: "<img src=x onerror=\"window.injected=1\">",
              description: "<script>window.injected=2</script>",
            },
          ],
        },
      ],
    });
    assert.equal(await page.textContent("#tenantName"), "<i>Acme</i>");
    assert.equal(await page.textContent(".category h2"), "<b>Tools</b>");
    assert.equal(await page.textContent(".bookmark .title"), "<img src=x onerror=\"window.injected=1\">");
    assert.equal(await page.textContent(".bookmark .desc"), "<script>window.injected=2</script>");
    assert.equal(await page.locator("#grid i, #grid b, #grid script, #grid .meta img, .brand i").count(), 0);
    assert.equal(await page.evaluate(() => window.injected), undefined);
    await page.close();
  });

  test("points cards with a scheme that would act inside the window at nothing", async () => {
    const page = await openDashboard({
      categories: [
        {
          bookmarks: [
            { url: "javascript:window.injected=1", title: "script" },
            { url: " JavaScript:window.injected=1", title: "spaced script" },
            { url: "data:text/html,<b>x</b>", title: "data" },
            { url: "file:///etc/passwd", title: "file" },
            { url: "tel:+15550100", title: "phone" },
            { url: "http://plain.example/path?q=1", title: "plain" },
          ],
        },
      ],
    });
    const hrefs = await page.$$eval(".bookmark", (cards) => cards.map((card) => card.getAttribute("href")));
    assert.deepEqual(hrefs, ["#", "#", "#", "#", "tel:+15550100", "http://plain.example/path?q=1"]);
    // Titles still show what the service sent.
    assert.equal(await page.textContent(".bookmark .title"), "script");
    await page.close();
  });

  test("loads absolute and service-relative pictures and falls back to the letter when one fails", async () => {
    env.service.force("/media/broken.png", { status: 404 });
    const page = await openDashboard({
      categories: [
        {
          bookmarks: [
            { url: "https://a.example", title: "absolute", image: `${env.service.url}/media/absolute.png` },
            { url: "https://b.example", title: "relative", image: "/media/relative.png" },
            { url: "https://c.example", title: "broken", image: "/media/broken.png" },
            { url: "https://d.example", title: "upper-case scheme", image: "HTTP://pictures.example/p.png" },
            { url: "https://e.example", title: "no picture", image: "" },
          ],
        },
      ],
    }, { initScript: recordPictureSources });
    // Every picture has either loaded or been replaced by its letter.
    await page.waitForFunction(() =>
      [...document.querySelectorAll(".favicon img")].every((img) => img.complete && img.naturalWidth > 0),
    );
    const tiles = await page.$$eval(".favicon", (nodes) =>
      nodes.map((tile) => {
        const img = tile.querySelector("img");
        return img ? { src: img.getAttribute("src"), alt: img.getAttribute("alt"), width: img.naturalWidth } : tile.textContent;
      }),
    );
    assert.deepEqual(tiles, [
      { src: `${env.service.url}/media/absolute.png`, alt: "", width: 1 },
      { src: `${env.service.url}/media/relative.png`, alt: "", width: 1 },
      "B",
      "U",
      "N",
    ]);
    // A failed picture is gone from the tile, so its address is taken from the record.
    assert.deepEqual(await page.evaluate(() => window.pictureSources), [
      `${env.service.url}/media/absolute.png`,
      `${env.service.url}/media/relative.png`,
      `${env.service.url}/media/broken.png`,
      `${env.service.url}HTTP://pictures.example/p.png`,
    ]);
    const requested = env.service.log.filter((entry) => entry.path.startsWith("/media/")).map((entry) => entry.path);
    assert.deepEqual(requested.sort(), ["/media/absolute.png", "/media/broken.png", "/media/relative.png"]);
    await page.close();
  });
});

describe("search filter", () => {
  const document = {
    ...SAMPLE_DASHBOARD,
    categories: [...SAMPLE_DASHBOARD.categories, { title: "Empty", bookmarks: [] }],
  };

  async function search(page, text) {
    await page.fill("#search", text);
    return page.evaluate(() => ({
      cards: [...document.querySelectorAll(".bookmark")].filter((c) => c.style.display !== "none").map((c) => c.querySelector(".title").textContent),
      categories: [...document.querySelectorAll(".category")].filter((s) => s.style.display !== "none").map((s) => s.querySelector("h2").textContent),
    }));
  }

  test("filters cards by title and description and hides categories left without cards", async () => {
    const page = await openDashboard(document);
    const cases = [
      { query: "git", cards: ["Git"], categories: ["Engineering"] },
      { query: "  HOW WE ", cards: ["Handbook"], categories: ["People"] },
      { query: "deploy", cards: ["CI"], categories: ["Engineering"] },
      // Title and description are joined by one space, so a query may span them.
      { query: "git source", cards: ["Git"], categories: ["Engineering"] },
      { query: "ci builds", cards: ["CI"], categories: ["Engineering"] },
      { query: "nothing matches this", cards: [], categories: [] },
      // An empty query shows every card again, but a category without cards stays hidden.
      { query: "", cards: ["Git", "CI", "Handbook"], categories: ["Engineering", "People"] },
    ];
    for (const c of cases) {
      assert.deepEqual(await search(page, c.query), { cards: c.cards, categories: c.categories }, JSON.stringify(c.query));
    }
    await page.close();
  });

  test("hides by inline style, not by the hidden class, and leaves the empty message alone", async () => {
    const page = await openDashboard(document);
    await page.fill("#search", "zzz");
    const state = await page.evaluate(() => ({
      cardStyles: [...document.querySelectorAll(".bookmark")].map((c) => [c.style.display, c.classList.contains("hidden")]),
      emptyHidden: document.getElementById("empty").classList.contains("hidden"),
    }));
    assert.deepEqual(state.cardStyles, [["none", false], ["none", false], ["none", false]]);
    assert.equal(state.emptyHidden, true);
    await page.fill("#search", "");
    const shown = await page.$$eval(".bookmark", (cards) => cards.map((c) => c.style.display));
    assert.deepEqual(shown, ["", "", ""]);
    await page.close();
  });

  test("an empty category disappears at the first input even when the field is then empty", async () => {
    const page = await openDashboard(document);
    assert.equal(await isVisible(page, ".category:nth-child(3)"), true);
    await page.focus("#search");
    await page.keyboard.type("a");
    await page.keyboard.press("Backspace");
    assert.equal(await page.inputValue("#search"), "");
    assert.equal(await isVisible(page, ".category:nth-child(3)"), false);
    assert.equal(await isVisible(page, ".category:nth-child(1)"), true);
    await page.close();
  });
});
