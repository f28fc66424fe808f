// Ships the page start-up scripts small: every document parses them before its own scripts, so
// comments and indentation stay in the source tree. Names are kept as written (placeholders, the
// names shared through `window`, and the names that classes and functions show to the page).
// Used at build time (node minify_scripts.mjs OUT_DIR SOURCE_DIR relative/path.js...) and by the
// start-up script tests, so that the tests run the scripts as they are shipped.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { transformSync } from "esbuild";

/** The script as it is shipped. */
export function minifyScript(source, name = "script.js") {
  return transformSync(source, {
    loader: "js",
    minifyWhitespace: true,
    minifySyntax: true,
    legalComments: "none",
    sourcefile: name,
  }).code;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [outDir, sourceDir, ...files] = process.argv.slice(2);
  for (const file of files) {
    const out = path.join(outDir, file);
    mkdirSync(path.dirname(out), { recursive: true });
    writeFileSync(out, minifyScript(readFileSync(path.join(sourceDir, file), "utf8"), file));
  }
}
