// support.mjs - what the report's browser tests share: their arguments, the
// Chromium to drive, running the zefseg tool, and reading PNG sizes.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";

export const SKIP = 77;  // CTest's skip code for these tests

export function parseArgs(argv) {
  const args = {};
  for (let i = 0; i < argv.length; i += 2) {
    if (!argv[i].startsWith("--") || i + 1 >= argv.length) throw new Error(`bad argument ${argv[i]}`);
    args[argv[i].slice(2)] = argv[i + 1];
  }
  for (const key of ["tool", "draw", "sample", "work"]) {
    if (!args[key]) throw new Error(`--${key} is required`);
  }
  return args;
}

// The Chromium on this machine: ZEFSEG_CHROMIUM, else chromium or
// chromium-browser on PATH.  Exits as skipped when there is none.
export function findChromium() {
  const named = process.env.ZEFSEG_CHROMIUM;
  if (named) {
    if (fs.existsSync(named)) return named;
    console.log(`skipped: ZEFSEG_CHROMIUM=${named} does not exist`);
    process.exit(SKIP);
  }
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch { /* not here */ }
    }
  }
  console.log("skipped: no chromium on PATH (Debian package chromium, or set ZEFSEG_CHROMIUM)");
  process.exit(SKIP);
}

export async function launchBrowser() {
  const executablePath = findChromium();
  let playwright;
  try {
    playwright = await import("playwright-core");
  } catch (e) {
    throw new Error(`playwright-core is not installed (run: npm ci in ${path.dirname(new URL(import.meta.url).pathname)}): ${e.message}`);
  }
  // Playwright adds --no-sandbox itself; the rest keeps Chromium off the
  // network, which the report never needs.
  return playwright.chromium.launch({
    executablePath,
    headless: true,
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
}

// A fresh, empty folder.
export function freshDir(dir) {
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}

export function run(program, args, options = {}) {
  const started = process.hrtime.bigint();
  const r = spawnSync(program, args, { encoding: "utf8", maxBuffer: 1 << 26, ...options });
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  if (r.error) throw r.error;
  return { code: r.status, out: r.stdout, err: r.stderr, seconds };
}

// The seconds the tool reports for writing the report, from its closing line.
export function reportSeconds(stderr) {
  const m = /report of (\d+) pages in .*index\.html \(([\d.]+) s\)/.exec(stderr);
  return m ? { pages: Number(m[1]), seconds: Number(m[2]) } : null;
}

export function fileUrl(file) {
  return pathToFileURL(file).href;
}

export function pngSize(file) {
  const head = Buffer.alloc(24);
  const fd = fs.openSync(file, "r");
  try {
    fs.readSync(fd, head, 0, 24, 0);
  } finally {
    fs.closeSync(fd);
  }
  if (head.toString("latin1", 1, 4) !== "PNG" || head.toString("latin1", 12, 16) !== "IHDR") {
    throw new Error(`${file} is not a PNG`);
  }
  return { width: head.readUInt32BE(16), height: head.readUInt32BE(20) };
}
