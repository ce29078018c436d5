// report.test.mjs - the batch report in a real browser: a batch of the
// sample page, a drawn page, a page whose file name is HTML, and a broken
// file, laid out with --report and opened from disk in headless Chromium.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import {
  parseArgs, findChromium, launchBrowser, freshDir, run, reportSeconds, fileUrl, pngSize,
} from "./support.mjs";

findChromium();  // skips the whole file when there is none
const args = parseArgs(process.argv.slice(2));
const work = freshDir(args.work);
const inputs = freshDir(path.join(work, "in"));
const out = path.join(work, "out");

// The pages of the batch.
const EVIL = "<img onerror=alert(1)>";
const sample = path.join(inputs, "sample-page.png");
fs.copyFileSync(args.sample, sample);
const drawn = path.join(inputs, "drawn.png");
const small = path.join(work, "small.png");
const draw = run(args.draw, [drawn, small]);
assert.equal(draw.code, 0, draw.err);
fs.copyFileSync(small, path.join(inputs, `${EVIL}.png`));
// A PNG cut off after its signature: an image by its content, that fails.
fs.writeFileSync(path.join(inputs, "broken.png"),
                 Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
                                Buffer.from("this is not an image\n")]));

const layout = run(args.tool, ["layout", inputs, "--out-dir", out, "--report", "-j", "4"]);
// The broken file fails, so the batch reports a failure; the report is
// written all the same.
assert.equal(layout.code, 1, layout.err);
const written = reportSeconds(layout.err);
assert.ok(written, `no report line in: ${layout.err}`);
const index = JSON.parse(fs.readFileSync(path.join(out, "index.json"), "utf8"));
console.log(`# report of ${written.pages} pages written in ${written.seconds} s ` +
            `after a layout of ${index.seconds} s`);

const reportDir = path.join(out, "report");
const entryOf = (name) => index.pages.findIndex((p) => p.name === name);
const pageView = (name) => {
  const i = entryOf(name);
  assert.ok(i >= 0, `no page ${name}`);
  return path.join(reportDir, "pages", `p${String(i + 1).padStart(4, "0")}.html`);
};
const resultOf = (name) => JSON.parse(fs.readFileSync(path.join(out, `${name}.json`), "utf8"));

const browser = await launchBrowser();
after(() => browser.close());

// A page of the report with everything that would betray a script run by a
// file name: dialogs, page errors, console errors, requests off the disk.
async function open(file, viewport = { width: 1400, height: 1000 }) {
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  const trouble = [];
  page.on("dialog", async (d) => {
    trouble.push(`dialog: ${d.message()}`);
    await d.dismiss();
  });
  page.on("pageerror", (e) => trouble.push(`page error: ${e.message}`));
  page.on("console", (m) => { if (m.type() === "error") trouble.push(`console: ${m.text()}`); });
  page.on("request", (r) => { if (!r.url().startsWith("file:")) trouble.push(`request: ${r.url()}`); });
  await page.goto(fileUrl(file), { waitUntil: "load" });
  await page.waitForFunction(() => document.documentElement.dataset.ready === "1");
  return { page, trouble, close: () => context.close() };
}

test("the index has a card for every page, with its name as text", async () => {
  const { page, trouble, close } = await open(path.join(reportDir, "index.html"));
  const names = await page.$$eval("li.card .name", (els) => els.map((e) => e.textContent));
  assert.deepEqual([...names].sort(), ["broken", "drawn", "sample-page", EVIL].sort());
  // The failed page comes first and shows its message.
  const first = await page.$eval("li.card", (el) => ({
    name: el.querySelector(".name").textContent,
    message: el.querySelector(".message")?.textContent ?? "",
  }));
  assert.equal(first.name, "broken");
  assert.ok(first.message.length > 0);
  // Counts per kind come from the results.
  const sampleResult = resultOf("sample-page");
  const tables = sampleResult.regions.filter((r) => r.type === "table").length;
  const card = await page.$eval('li.card[data-name="sample-page"]', (el) => ({
    table: Number(el.dataset.table), regions: Number(el.dataset.regions), lines: Number(el.dataset.lines),
  }));
  assert.deepEqual(card, { table: tables, regions: sampleResult.regions.length, lines: sampleResult.lines.length });
  // Thumbnails load lazily and are the tool's own small pictures.
  const thumbs = await page.$$eval("li.card img", (els) => els.map((e) => ({
    lazy: e.getAttribute("loading"), w: e.naturalWidth, src: e.getAttribute("src"),
  })));
  assert.equal(thumbs.length, 3);  // the broken file has none
  for (const t of thumbs) {
    assert.equal(t.lazy, "lazy");
    assert.ok(t.w > 0 && t.w <= 320, `thumbnail ${t.src} is ${t.w} px wide`);
  }
  assert.deepEqual(trouble, []);
  await close();
});

test("filters and sorting of the index", async () => {
  const { page, trouble, close } = await open(path.join(reportDir, "index.html"));
  const visible = () => page.$$eval("li.card:not([hidden]) .name", (els) => els.map((e) => e.textContent));
  await page.selectOption("#status", "failed");
  assert.deepEqual(await visible(), ["broken"]);
  assert.match(await page.textContent("#shown"), /^1 of 4 pages/);
  await page.selectOption("#status", "all");
  await page.check('input[data-kind="table"]');
  const withTables = await visible();
  assert.ok(withTables.includes("sample-page"));
  assert.ok(!withTables.includes("broken"));
  await page.uncheck('input[data-kind="table"]');
  await page.selectOption("#sort", "slowest");
  const seconds = await page.$$eval("li.card", (els) => els.map((e) => Number(e.dataset.seconds)));
  assert.deepEqual(seconds, [...seconds].sort((a, b) => b - a));
  await page.fill("#search", "drawn");
  assert.deepEqual(await visible(), ["drawn"]);
  // The choice is kept in the address, for the way back from a page view.
  assert.match(page.url(), /#sort=slowest&q=drawn$/);
  assert.deepEqual(trouble, []);
  await close();
});

for (const name of ["sample-page", "drawn"]) {
  test(`the view of ${name} has one overlay element per region and per line`, async () => {
    const result = resultOf(name);
    assert.ok(result.regions.length > 0, `${name} has no regions`);
    const { page, trouble, close } = await open(pageView(name));
    assert.equal(await page.textContent("#page-name"), name);
    assert.equal(await page.locator("#layer-regions rect.region").count(), result.regions.length);
    assert.equal(await page.locator("#layer-lines rect.line").count(), result.lines.length);
    assert.equal(await page.locator("#layer-order g.order").count(), result.regions.length);
    assert.equal(await page.locator("#region-table tbody tr").count(), result.regions.length);
    // Each region's element sits on its box and carries its kind.
    const rects = await page.$$eval("#layer-regions rect.region", (els) => els.map((e) => ({
      box: ["x", "y", "width", "height"].map((a) => Number(e.getAttribute(a))),
      cls: e.getAttribute("class"),
    })));
    result.regions.forEach((r, i) => {
      const [l, t, rr, b] = r.bbox;
      assert.deepEqual(rects[i].box, [l, t, rr - l, b - t]);
      const key = r.type === "text" ? (r.direction === "v" ? "text-v" : "text-h") : r.type;
      assert.ok(rects[i].cls.includes(`k-${key}`), `${rects[i].cls} for ${key}`);
    });
    // The page picture is the tool's downscaled PNG.
    const img = await page.$eval("#page-img", (e) => ({ w: e.naturalWidth, src: e.getAttribute("src") }));
    assert.ok(img.w > 0 && img.w <= 1800, `view picture ${img.src} is ${img.w} px wide`);
    assert.deepEqual(trouble, []);
    await close();
  });
}

test("switching a layer off hides it, and back on shows it", async () => {
  const { page, trouble, close } = await open(pageView("sample-page"));
  const region = page.locator("#layer-regions rect.region").first();
  const line = page.locator("#layer-lines rect.line").first();
  assert.ok(await region.isVisible());
  await page.uncheck("#show-regions");
  assert.ok(!(await region.isVisible()));
  assert.ok(await line.isVisible());
  await page.uncheck("#show-lines");
  assert.ok(!(await line.isVisible()));
  await page.uncheck("#show-image");
  assert.ok(!(await page.locator("#page-img").isVisible()));
  await page.keyboard.press("r");  // the key switches the layer too
  assert.ok(await region.isVisible());
  await page.check("#show-lines");
  assert.ok(await line.isVisible());
  assert.deepEqual(trouble, []);
  await close();
});

test("zooming past the view picture loads the page at full resolution", async () => {
  const { page, trouble, close } = await open(pageView("sample-page"));
  const before = await page.$eval("#page-img", (e) => e.naturalWidth);
  assert.ok(before < 2400, `the view picture is ${before} px wide`);
  await page.click("#zoom-full");
  assert.equal(await page.textContent("#zoom-level"), "100%");
  await page.waitForFunction(() => document.getElementById("page-img").naturalWidth === 2400);
  // The overlay follows the page: its box is the page's at this zoom.
  const size = await page.$eval("#overlay", (e) => [e.getBoundingClientRect().width, e.getBoundingClientRect().height]);
  assert.deepEqual(size.map(Math.round), [2400, 3300]);
  assert.deepEqual(trouble, []);
  await close();
});

test("hovering a region or a line tells its kind, box, order and any score", async () => {
  const result = resultOf("sample-page");
  const { page, trouble, close } = await open(pageView("sample-page"));
  await page.uncheck("#show-lines");
  const table = result.regions.findIndex((r) => r.type === "table");
  await page.hover(`#layer-regions rect.region[data-r="${table}"]`);
  const info = await page.textContent("#info");
  const [l, t, r, b] = result.regions[table].bbox;
  assert.match(info, /^Table/);
  assert.ok(info.includes(`${l}, ${t}, ${r}, ${b}`), info);
  assert.ok(info.includes(`Reading order: ${result.regions[table].order + 1}`), info);
  assert.ok(await page.isVisible("#tooltip"));
  await page.check("#show-lines");
  // Whole lines carry no score; line pieces do, and then it is shown.
  assert.ok(result.lines.length > 0);
  const lineIndex = Math.max(0, result.lines.findIndex((x) => x.score > 0));
  const line = result.lines[lineIndex];
  await page.hover(`#layer-lines rect.line[data-l="${lineIndex}"]`, { force: true });
  const lineInfo = await page.textContent("#info");
  assert.match(lineInfo, /^Text line/);
  assert.ok(lineInfo.includes(line.bbox.join(", ")), lineInfo);
  if (typeof line.score === "number") assert.ok(lineInfo.includes(`Score: ${line.score.toFixed(2)}`), lineInfo);
  else assert.ok(!lineInfo.includes("Score:"), lineInfo);
  assert.deepEqual(trouble, []);
  await close();
});

test("keys go to the next and previous page", async () => {
  const { page, trouble, close } = await open(pageView("sample-page"));
  const here = page.url();
  const i = entryOf("sample-page");
  await Promise.all([page.waitForNavigation(), page.keyboard.press(i + 1 < index.pages.length ? "ArrowRight" : "ArrowLeft")]);
  assert.notEqual(page.url(), here);
  const other = await page.textContent("#page-name");
  assert.equal(other, index.pages[i + 1 < index.pages.length ? i + 1 : i - 1].name);
  await Promise.all([page.waitForNavigation(), page.keyboard.press(i + 1 < index.pages.length ? "p" : "n")]);
  assert.equal(page.url(), here);
  assert.deepEqual(trouble, []);
  await close();
});

test("a file named as HTML shows as its name and runs nothing", async () => {
  for (const file of [path.join(reportDir, "index.html"), pageView(EVIL)]) {
    const { page, trouble, close } = await open(file);
    await page.waitForTimeout(300);  // room for a stray onerror to fire
    assert.deepEqual(trouble, []);
    assert.equal(await page.locator("[onerror]").count(), 0);
    assert.equal(await page.locator(`text=${EVIL}`).first().isVisible(), true);
    const title = await page.title();
    if (file.endsWith(".html") && !file.endsWith("index.html")) assert.ok(title.startsWith(EVIL), title);
    // The link to its result is the percent-encoded name, and leads there.
    const href = await page.$$eval("a", (as) => as.map((a) => a.getAttribute("href")).filter((h) => /\.json$/.test(h)));
    for (const h of href) assert.ok(!/[<> ]/.test(h), h);
    await close();
  }
  const view = fs.readFileSync(pageView(EVIL), "utf8");
  const embedded = /<script id="page-data" type="application\/json">([^]*?)<\/script>/.exec(view)[1];
  assert.ok(!embedded.includes("<"), "the embedded JSON holds a raw <");
  assert.equal(JSON.parse(embedded).name, EVIL);
  assert.ok(view.includes(`href="../../%3Cimg%20onerror%3Dalert%281%29%3E.json"`));
});

test("a screenshot of the page view", async () => {
  const viewport = { width: 1400, height: 1000 };
  const { page, trouble, close } = await open(pageView("sample-page"), viewport);
  // Point at the table, which holds no lines, so the tooltip shows in the picture.
  const table = resultOf("sample-page").regions.findIndex((r) => r.type === "table");
  await page.hover(`#layer-regions rect.region[data-r="${table}"]`, { force: true });
  const shot = path.join(work, "report-page-view.png");
  await page.screenshot({ path: shot });
  assert.deepEqual(pngSize(shot), viewport);
  console.log(`# screenshot: ${shot}`);
  assert.deepEqual(trouble, []);
  await close();
});
