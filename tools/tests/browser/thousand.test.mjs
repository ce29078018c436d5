// thousand.test.mjs - a report of 1,000 pages opens quickly: the index holds
// no page's regions, and only the thumbnails in sight load.  Prints the
// layout's time, the report's time and the browser's time to open it (the
// figures, not limits: timings depend on the machine).
import { test, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { findChromium, parseArgs, launchBrowser, freshDir, run, reportSeconds, fileUrl } from "./support.mjs";

const PAGES = 1000;

findChromium();
const args = parseArgs(process.argv.slice(2));
const work = freshDir(args.work);
const inputs = freshDir(path.join(work, "in"));
const out = path.join(work, "out");
const mixed = path.join(work, "mixed.png");
const small = path.join(work, "small.png");
assert.equal(run(args.draw, [mixed, small]).code, 0);
// Copies of a small page, and every hundredth a larger one, so that the
// batch has pages that stand out.
for (let i = 1; i <= PAGES; ++i) {
  fs.copyFileSync(i % 100 === 0 ? mixed : small, path.join(inputs, `page-${String(i).padStart(4, "0")}.png`));
}
const layout = run(args.tool, ["layout", inputs, "--out-dir", out, "--report", "-j", "8"]);
assert.equal(layout.code, 0, layout.err);
const written = reportSeconds(layout.err);
assert.ok(written, layout.err);
assert.equal(written.pages, PAGES);
const index = JSON.parse(fs.readFileSync(path.join(out, "index.json"), "utf8"));
const layoutSeconds = index.seconds;
console.log(`# layout of ${PAGES} pages: ${layoutSeconds.toFixed(2)} s; report: ${written.seconds.toFixed(2)} s ` +
            `(${(100 * written.seconds / layoutSeconds).toFixed(1)}% of the layout)`);

// Writing the report again reuses every picture.
const again = run(args.tool, ["report", out, "-j", "8"]);
assert.equal(again.code, 0, again.err);
console.log(`# report written again over the same batch: ${reportSeconds(again.err).seconds.toFixed(2)} s`);

const indexFile = path.join(out, "report", "index.html");
const indexBytes = fs.statSync(indexFile).size;
console.log(`# index.html: ${(indexBytes / 1024).toFixed(0)} KiB`);

const browser = await launchBrowser();
after(() => browser.close());

test("the index of 1,000 pages opens with every card and lazy thumbnails", async () => {
  const context = await browser.newContext({ viewport: { width: 1400, height: 1000 } });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  let thumbRequests = 0;
  page.on("request", (r) => { if (/-t\.png$/.test(r.url())) ++thumbRequests; });
  const started = Date.now();
  await page.goto(fileUrl(indexFile), { waitUntil: "load" });
  await page.waitForFunction(() => document.documentElement.dataset.ready === "1");
  const opened = (Date.now() - started) / 1000;
  const timing = await page.evaluate(() => {
    const nav = performance.getEntriesByType("navigation")[0];
    return { load: nav.loadEventEnd / 1000, domReady: nav.domContentLoadedEventEnd / 1000 };
  });
  console.log(`# browser: index of ${PAGES} pages ready in ${opened.toFixed(2)} s ` +
              `(DOMContentLoaded ${timing.domReady.toFixed(2)} s, load ${timing.load.toFixed(2)} s)`);
  assert.equal(await page.locator("li.card").count(), PAGES);
  assert.ok(thumbRequests < PAGES / 2, `${thumbRequests} thumbnails loaded at once`);
  // The pages that stand out (every hundredth) come first.
  const first = await page.$$eval("li.card .name", (els) => els.slice(0, 10).map((e) => e.textContent));
  assert.deepEqual([...first].sort(), Array.from({ length: 10 }, (_, k) => `page-${String((k + 1) * 100).padStart(4, "0")}`));
  // Sorting and filtering stay quick on this many cards.
  const t0 = Date.now();
  await page.selectOption("#sort", "slowest");
  await page.selectOption("#sort", "batch");
  console.log(`# two re-sorts of ${PAGES} cards: ${((Date.now() - t0) / 1000).toFixed(2)} s`);
  assert.deepEqual(errors, []);
  await context.close();
});
