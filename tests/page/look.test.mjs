// The look: card columns, one-line card texts, the hidden class, the palettes and the floating banner.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { isVisible, startEnvironment, visible } from "./harness.mjs";

let env;
before(async () => {
  env = await startEnvironment();
});
after(() => env.close());

const MANY_BOOKMARKS = {
  tenant: { name: "Acme" },
  categories: [
    {
      title: "Tools",
      bookmarks: [
        {
          url: "https://long.example",
          title: "A very long bookmark title that could never fit on one line of a card in any window",
          description: "An equally long description that keeps going well past the width of its card in the grid",
        },
        ...Array.from({ length: 9 }, (_, i) => ({ url: `https://t${i}.example`, title: `Tool ${i}`, description: "Short" })),
      ],
    },
  ],
};

async function openDashboard(options) {
  env.service.reset();
  env.service.setDashboard(MANY_BOOKMARKS);
  const page = await env.open({ settings: env.signedIn(), ...options });
  await visible(page, "#dashboard");
  return page;
}

describe("card grid", () => {
  test("fits as many columns of at least 180 px as the width allows", async () => {
    // 720 is the window's minimum width; from 1100 on the content stops growing.
    const cases = [
      { width: 720, columns: 3 },
      { width: 1000, columns: 4 },
      { width: 1100, columns: 5 },
      { width: 1600, columns: 5 },
    ];
    for (const { width, columns } of cases) {
      const page = await openDashboard({ viewport: { width, height: 760 } });
      const tracks = await page.$eval(".cards", (grid) => getComputedStyle(grid).gridTemplateColumns.split(" ").map(parseFloat));
      assert.equal(tracks.length, columns, `at ${width} px`);
      assert.ok(tracks.every((track) => track >= 180 && Math.abs(track - tracks[0]) < 0.5), `equal tracks at ${width} px: ${tracks}`);
      const mainWidth = await page.$eval("#grid", (main) => main.getBoundingClientRect().width);
      assert.ok(mainWidth <= 1100, `content at most 1100 px wide at ${width} px`);
      await page.close();
    }
  });

  test("keeps long titles and descriptions on one line with an ellipsis, without widening the card", async () => {
    const page = await openDashboard({ viewport: { width: 720, height: 760 } });
    const measured = await page.evaluate(() => {
      const [long, short] = document.querySelectorAll(".bookmark");
      const texts = ["title", "desc"].map((name) => {
        const element = long.querySelector(`.${name}`);
        const style = getComputedStyle(element);
        return {
          overflowing: element.scrollWidth > element.clientWidth,
          oneLine: element.getBoundingClientRect().height <= parseFloat(style.fontSize) * 1.5,
          ellipsis: style.textOverflow,
        };
      });
      return { texts, longWidth: long.getBoundingClientRect().width, shortWidth: short.getBoundingClientRect().width };
    });
    for (const text of measured.texts) {
      assert.deepEqual(text, { overflowing: true, oneLine: true, ellipsis: "ellipsis" });
    }
    // Sub-pixel track rounding aside, the long card is as wide as its neighbour.
    assert.ok(Math.abs(measured.longWidth - measured.shortWidth) < 0.5, JSON.stringify(measured));
    await page.close();
  });
});

describe("visibility", () => {
  test("only the sign-in panel shows when there is no token; the update elements stay hidden", async () => {
    const page = await env.open();
    await visible(page, "#login");
    const hidden = [
      "#update-banner",
      "#update-progress",
      "#update-install",
      "#update-download",
      "#update-later",
      "#update-close",
      "#login-error",
      ".version-line",
      "#dashboard",
      ".menu-wrap",
      "#menu",
      "#empty",
    ];
    for (const selector of hidden) {
      assert.equal(await page.$eval(selector, (element) => element.classList.contains("hidden")), true, selector);
      assert.equal(await isVisible(page, selector), false, selector);
    }
    await page.close();
  });

  test("the hidden class beats every other display rule, inline styles included", async () => {
    const page = await openDashboard();
    const displays = await page.evaluate(() => {
      const cases = {
        "sign-in panel (grid)": document.getElementById("login"),
        "update banner (flex)": document.getElementById("update-banner"),
        "banner actions (flex)": document.querySelector(".update-actions"),
        "bookmark card (flex)": document.querySelector(".bookmark"),
        "menu item (block)": document.querySelector(".menu-item"),
      };
      return Object.fromEntries(
        Object.entries(cases).map(([name, element]) => {
          element.classList.add("hidden");
          element.style.display = "flex";
          return [name, getComputedStyle(element).display];
        }),
      );
    });
    for (const [name, display] of Object.entries(displays)) {
      assert.equal(display, "none", name);
    }
    await page.close();
  });
});

describe("palettes", () => {
  const LIGHT = {
    "--bg": "#f8fafc",
    "--card": "#ffffff",
    "--border": "#e2e8f0",
    "--text": "#0f172a",
    "--muted": "#64748b",
    "--accent": "#4f46e5",
    "--accent-hover": "#4338ca",
    "--danger": "#dc2626",
  };
  const DARK = { ...LIGHT, "--bg": "#0b1120", "--card": "#111827", "--border": "#1f2937", "--text": "#e5e7eb", "--muted": "#9ca3af" };

  const cases = [
    { scheme: "light", variables: LIGHT, body: "rgb(248, 250, 252)", text: "rgb(15, 23, 42)", link: "rgb(79, 70, 229)" },
    { scheme: "dark", variables: DARK, body: "rgb(11, 17, 32)", text: "rgb(229, 231, 235)", link: "rgb(129, 140, 248)" },
  ];
  for (const c of cases) {
    test(`${c.scheme} scheme`, async () => {
      env.service.reset();
      const page = await env.open({ colorScheme: c.scheme });
      await visible(page, "#login");
      const seen = await page.evaluate((names) => {
        const root = getComputedStyle(document.documentElement);
        const color = (selector, property) => getComputedStyle(document.querySelector(selector))[property];
        const tile = document.createElement("div");
        tile.className = "favicon";
        document.body.append(tile);
        return {
          variables: Object.fromEntries(names.map((name) => [name, root.getPropertyValue(name).trim()])),
          body: color("body", "backgroundColor"),
          text: color("body", "color"),
          tokenLink: color("#tokenLink", "color"),
          linkButton: color(".link-btn", "color"),
          tile: getComputedStyle(tile).backgroundColor,
        };
      }, Object.keys(c.variables));
      assert.deepEqual(seen, {
        variables: c.variables,
        body: c.body,
        text: c.text,
        tokenLink: c.link,
        linkButton: c.link,
        tile: "rgb(238, 242, 255)",
      });
      await page.close();
    });
  }
});

describe("update banner", () => {
  async function showBanner(page, text) {
    return page.evaluate((message) => {
      const banner = document.getElementById("update-banner");
      document.getElementById("update-text").textContent = message;
      document.getElementById("update-later").classList.remove("hidden");
      banner.classList.remove("hidden");
      const box = banner.getBoundingClientRect();
      const atCentre = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      return {
        left: box.left,
        width: box.width,
        height: box.height,
        bottomGap: innerHeight - box.bottom,
        viewport: document.documentElement.clientWidth,
        onTop: banner.contains(atCentre),
        beside: banner.contains(document.elementFromPoint(box.left - 5, box.top + box.height / 2)),
        figureDisplay: getComputedStyle(document.getElementById("update-figure")).display,
      };
    }, text);
  }

  test("floats at the bottom centre above the content, as wide as its content", async () => {
    const page = await openDashboard({ viewport: { width: 900, height: 600 } });
    const short = await showBanner(page, "Zephrune 9.9.9 is available.");
    assert.ok(Math.abs(short.left + short.width / 2 - short.viewport / 2) <= 1, JSON.stringify(short));
    assert.ok(Math.abs(short.bottomGap - 16) <= 1, JSON.stringify(short));
    assert.ok(short.width < 400, `short banner hugs its content: ${short.width}`);
    assert.equal(short.onTop, true);
    assert.equal(short.beside, false);
    // An empty progress figure takes no room.
    assert.equal(short.figureDisplay, "none");

    const long = await showBanner(page, "A long message ".repeat(40));
    assert.ok(long.width <= long.viewport - 32 + 0.5, `no wider than the window less 32: ${long.width}`);
    assert.ok(long.height > short.height * 1.5, "items wrap onto more rows");
    assert.ok(Math.abs(long.left + long.width / 2 - long.viewport / 2) <= 1);
    await page.close();
  });
});
