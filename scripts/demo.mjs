// Runs the program against the local stand-in service with a sample dashboard, in a throwaway profile.
//
//   node scripts/demo.mjs PROGRAM [ARGUMENT ...]   (bash scripts/run.sh --demo builds it and runs this)
//
// Starts the stand-in service on a free loopback port, prints the address and the token to sign
// in with, and runs PROGRAM with its data folder ($XDG_DATA_HOME) in a temporary folder, so that
// the person's own stored connection is neither read nor written. When the program ends (its window
// is closed) the service stops, the temporary folder is removed, and this exits with the
// program's status.
import { spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { DEFAULT_ORIGIN, startFakeService } from "../tests/fake-service/server.mjs";

const REPO_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const BUILD_VALUES = JSON.parse(readFileSync(path.join(REPO_ROOT, "desktop/build_values.json"), "utf8"));

// A square tile of one colour with a white shape, as the service would serve a bookmark's picture.
function tile(colour, shape) {
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 36 36">` +
    `<rect width="36" height="36" fill="${colour}"/><path d="${shape}" fill="#fff"/></svg>`;
  return { contentType: "image/svg+xml", body: svg };
}

const CIRCLE = "M18 9a9 9 0 1 1 0 18a9 9 0 1 1 0-18z";
const TRIANGLE = "M18 9l9 17H9z";
const DIAMOND = "M18 7l11 11-11 11-11-11z";

// The pictures the demo service serves, by path.
const DEMO_MEDIA = {
  "/media/code.svg": tile("#0f766e", CIRCLE),
  "/media/builds.svg": tile("#c2410c", TRIANGLE),
  "/media/style-guide.svg": tile("#7c3aed", DIAMOND),
  "/media/handbook.svg": tile("#be185d", CIRCLE),
};

// The demo's dashboard: a few categories, bookmarks with and without pictures.
const DEMO_DASHBOARD = {
  tenant: { name: "Harbour Lane" },
  categories: [
    {
      title: "Engineering",
      bookmarks: [
        { url: "https://code.example.com", title: "Source code", description: "Repositories and reviews", image: "/media/code.svg" },
        { url: "https://builds.example.com", title: "Builds", description: "Pipelines and deployments", image: "/media/builds.svg" },
        { url: "https://runbooks.example.com", title: "Runbooks", description: "What to do when something breaks" },
        { url: "https://status.example.com", title: "Status page" },
      ],
    },
    {
      title: "Design",
      bookmarks: [
        { url: "https://design.example.com", title: "Style guide", description: "Colours, type and components", image: "/media/style-guide.svg" },
        { url: "https://icons.example.com", title: "Icon library", description: "Every icon we ship" },
      ],
    },
    {
      title: "People",
      bookmarks: [
        { url: "https://handbook.example.com", title: "Handbook", description: "How we work", image: "/media/handbook.svg" },
        { url: "https://timeoff.example.com", title: "Time off", description: "Holidays and leave" },
        { url: "https://onboarding.example.com", title: "Onboarding", description: "Your first weeks" },
      ],
    },
  ],
};

async function main() {
  const [program, ...programArguments] = process.argv.slice(2);
  if (!program) {
    process.stderr.write("usage: node scripts/demo.mjs PROGRAM [ARGUMENT ...]\n");
    process.exit(2);
  }

  const token = `${BUILD_VALUES.tokenPrefix}demo_${randomBytes(12).toString("hex")}`;
  const service = await startFakeService({ token, origins: [DEFAULT_ORIGIN], dashboard: DEMO_DASHBOARD, media: DEMO_MEDIA });
  const profile = mkdtempSync(path.join(os.tmpdir(), "zephrune-demo-"));

  process.stdout.write(
    `Sign in with this token, and this address under "Advanced":\naddress: ${service.url}\ntoken: ${token}\n`,
  );

  const child = spawn(program, programArguments, {
    stdio: "inherit",
    env: { ...process.env, XDG_DATA_HOME: path.join(profile, "data") },
  });
  // Ctrl-C reaches the program too; a signal sent to this process alone is passed on. Either way
  // the program ends first and the clean-up below follows.
  for (const signal of ["SIGINT", "SIGTERM", "SIGHUP"]) {
    process.on(signal, () => child.kill(signal));
  }

  let finished = false;
  const finish = async (status) => {
    if (finished) return;
    finished = true;
    await service.close();
    rmSync(profile, { recursive: true, force: true });
    process.exit(status);
  };
  child.on("error", (error) => {
    process.stderr.write(`cannot start ${program}: ${error.message}\n`);
    finish(1);
  });
  child.on("exit", (code, signal) => finish(code ?? 128 + os.constants.signals[signal]));
}

main();
