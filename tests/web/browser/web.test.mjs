// The browser edition in a real headless Chromium (Debian's, driven by playwright-core),
// served by `velmora-services --web` as a player's browser would be: the menu renders,
// a key moves the ball, an autoplay run of a hard chart keeps in time, the audio
// context runs, a reload keeps the run's record, and touches in a phone-sized page
// change lanes. Times are printed, never asserted.
//
//   VELMORA_WEB_DIST   the built page (default build/web/dist)
//   VELMORA_SERVICES   velmora-services (default build/release/tools/services/velmora-services)
//   VELMORA_CHROMIUM   the browser (default: chromium on PATH)
//   VELMORA_SHOTS      a folder to keep the screenshots in (default: none kept)
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { decodePng } from "./png.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
const dist = process.env.VELMORA_WEB_DIST || path.join(root, "build/web/dist");
const servicesBin = process.env.VELMORA_SERVICES || path.join(root, "build/release/tools/services/velmora-services");
const shots = process.env.VELMORA_SHOTS || "";

function findChromium() {
  if (process.env.VELMORA_CHROMIUM) return process.env.VELMORA_CHROMIUM;
  for (const dir of (process.env.PATH || "").split(path.delimiter))
    for (const name of ["chromium", "chromium-browser"]) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  throw new Error("no chromium on PATH (tools/setup/setup.sh installs Debian's); or set VELMORA_CHROMIUM");
}

let server, origin, browser, scratch;

before(async () => {
  assert.ok(fs.existsSync(path.join(dist, "index.html")), `no page in ${dist}: build the web preset first`);
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), "velmora-web-"));
  server = spawn(
    servicesBin,
    ["--port", "0", "--db", path.join(scratch, "services.sqlite"), "--catalog", path.join(root, "assets/services/catalog.json"), "--web", dist],
    { stdio: ["ignore", "pipe", "inherit"] },
  );
  origin = await new Promise((resolve, reject) => {
    let out = "";
    server.stdout.on("data", (chunk) => {
      out += chunk;
      const m = out.match(/listening on (http:\/\/[\d.]+:\d+)/);
      if (m) resolve(m[1]);
    });
    server.on("exit", (code) => reject(new Error(`velmora-services ended with ${code} before listening`)));
  });
  browser = await chromium.launch({
    executablePath: findChromium(),
    // Sound without a tap (the tests tap anyway); software WebGL where there is no GPU;
    // none of the browser's own connections to the outside.
    args: [
      "--autoplay-policy=no-user-gesture-required",
      "--enable-unsafe-swiftshader",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--disable-quic",
      "--no-first-run",
    ],
  });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.kill("SIGTERM");
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

// A page with its console kept (errors fail the test that reads them).
async function open(context, query = "") {
  const page = await context.newPage();
  page.lines = [];
  page.on("console", (m) => page.lines.push(m.text()));
  page.on("pageerror", (e) => page.lines.push("page error: " + e.message));
  await page.goto(origin + "/" + query);
  return page;
}

async function waitForScene(page, name, timeout = 60000) {
  await page.waitForFunction((n) => window.velmoraState && window.velmoraState.scene === n, name, { timeout });
}

// The "Tap to start" screen, tapped (or clicked) as a player would.
async function tapToStart(page, touch = false) {
  const box = await page.locator("#tap").boundingBox();
  if (touch) await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
  else await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  await page.waitForFunction(() => document.getElementById("start").hidden);
}

async function shot(page, name) {
  const png = await page.screenshot();
  if (shots) {
    fs.mkdirSync(shots, { recursive: true });
    fs.writeFileSync(path.join(shots, name + ".png"), png);
  }
  return decodePng(png);
}

// Where the ball is across the screen: the middle of the whitest pixels in the band of
// the screen the ball runs through (its trail and the notes are coloured, it is white).
function ballX(image) {
  let sum = 0, count = 0;
  for (let y = Math.floor(image.height * 0.5); y < Math.floor(image.height * 0.85); ++y)
    for (let x = 0; x < image.width; ++x) {
      const [r, g, b] = image.pixel(x, y);
      if (r > 240 && g > 240 && b > 240) {
        sum += x;
        ++count;
      }
    }
  assert.ok(count > 50, `no ball on screen (${count} white pixels)`);
  return sum / count / image.width;  // 0 at the left edge, 1 at the right
}

// Where the pixels of one colour lie, as shares of the screen's width and height: the
// menu's Play button is the one control of its purple.
const kPlayPurple = [110, 49, 148];
function centreOf(image, [r0, g0, b0]) {
  let sx = 0, sy = 0, count = 0;
  for (let y = 0; y < image.height; y += 2)
    for (let x = 0; x < image.width; x += 2) {
      const [r, g, b] = image.pixel(x, y);
      if (Math.abs(r - r0) + Math.abs(g - g0) + Math.abs(b - b0) < 12) {
        sx += x;
        sy += y;
        ++count;
      }
    }
  assert.ok(count > 50, `hardly any pixels of ${[r0, g0, b0]} (${count})`);
  return { x: sx / count / image.width, y: sy / count / image.height };
}

function noErrors(page) {
  const bad = page.lines.filter((l) => /page error|\[error\]|\[exception\]|Aborted\(/i.test(l));
  assert.deepEqual(bad, [], "the page's console has errors");
}

test("the menu renders, and a cached reload shows it again", async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  const page = await open(context);
  await waitForScene(page, "MainMenu");
  await tapToStart(page);
  await page.waitForTimeout(500);
  const image = await shot(page, "menu");
  // A drawn menu: many colours, some bright text and controls, mostly the dark page.
  let bright = 0;
  const colours = new Set();
  for (let y = 0; y < image.height; y += 4)
    for (let x = 0; x < image.width; x += 4) {
      const [r, g, b] = image.pixel(x, y);
      colours.add((r >> 3) * 1024 + (g >> 3) * 32 + (b >> 3));
      if (r + g + b > 450) ++bright;
    }
  const share = bright / ((image.width / 4) * (image.height / 4));
  assert.ok(colours.size > 40, `the menu has ${colours.size} colours`);
  assert.ok(share > 0.005 && share < 0.5, `bright share ${share}`);
  // On a wide screen the song's details, with Play, stand beside the list.
  const play = centreOf(image, kPlayPurple);
  assert.ok(play.x > 0.55, `Play at ${JSON.stringify(play)}`);
  const first = await page.evaluate(() => window.velmoraState.shown.MainMenu);
  await page.reload();
  await waitForScene(page, "MainMenu");
  const again = await page.evaluate(() => window.velmoraState.shown.MainMenu);
  const transferred = await page.evaluate(() =>
    performance.getEntriesByType("resource").reduce((n, e) => n + (e.transferSize || 0), 0),
  );
  console.log(`menu shown ${first.toFixed(0)} ms after the first load, ${again.toFixed(0)} ms after a cached reload`);
  console.log(`a cached reload transferred ${(transferred / 1e6).toFixed(2)} MB`);
  noErrors(page);
  await context.close();
});

test("the first load transfers at most 8 MB before the menu shows", async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  const page = await open(context);
  await waitForScene(page, "MainMenu");
  const bytes = await page.evaluate(() => {
    const menuAt = window.velmoraState.shown.MainMenu;
    return performance
      .getEntriesByType("resource")
      .concat(performance.getEntriesByType("navigation"))
      .filter((e) => e.responseEnd <= menuAt)
      .reduce((n, e) => n + (e.transferSize || 0), 0);
  });
  console.log(`transferred before the menu showed: ${(bytes / 1e6).toFixed(2)} MB`);
  assert.ok(bytes > 0 && bytes <= 8e6, `${bytes} bytes`);
  await context.close();
});

test("a key press moves the ball, and the audio context runs", async () => {
  const context = await browser.newContext({ viewport: { width: 960, height: 540 } });
  const page = await open(context, "?song=cancan&difficulty=easy");
  await tapToStart(page);
  await waitForScene(page, "gameScene");
  await page.waitForTimeout(1500);
  const before = ballX(await shot(page, "run-before-key"));
  await page.keyboard.press("ArrowLeft");
  await page.waitForTimeout(800);
  const afterKey = ballX(await shot(page, "run-after-key"));
  assert.ok(afterKey < before - 0.05, `the ball went from ${before.toFixed(3)} to ${afterKey.toFixed(3)} across the screen`);
  const a = await page.evaluate(() => Module.velmoraAudioStats());
  await page.waitForTimeout(500);
  const b = await page.evaluate(() => Module.velmoraAudioStats());
  assert.equal(b.state, "running");
  assert.ok(b.framesPlayed > a.framesPlayed + 0.3 * b.sampleRate * 0.5, `frames played ${a.framesPlayed} then ${b.framesPlayed}`);
  noErrors(page);
  await context.close();
});

test("an autoplay run of a hard chart keeps in time, and a reload keeps its record", async () => {
  const context = await browser.newContext({ viewport: { width: 640, height: 360 } });
  const page = await open(context, "?song=cancan&difficulty=hard&autoplay");
  await page.waitForFunction(() => window.velmoraRuns.length > 0, null, { timeout: 300000, polling: 1000 });
  const run = await page.evaluate(() => window.velmoraRuns[0]);
  console.log("autoplay run: " + JSON.stringify(run));
  console.log(
    `sync error over ${run.notes_total} notes: mean ${run.sync_error_ms_mean} ms, ` +
      `99th percentile ${run.sync_error_ms_p99} ms, worst ${run.sync_error_ms_max} ms`,
  );
  const audio = await page.evaluate(() => Module.velmoraAudioStats());
  console.log(`the output ran short ${audio.starvedQuanta} times in ${audio.framesPlayed} frames`);
  assert.equal(run.finished, true);
  assert.equal(run.notes_caught, run.notes_total);
  // Well above the 2 ms goal: a clock that has come loose errs by tens of milliseconds.
  assert.ok(run.sync_error_ms_p99 < 10, `p99 ${run.sync_error_ms_p99} ms`);
  noErrors(page);

  // The finish screen stored the records; a reload of the page reads them back.
  const record = await page.evaluate(() => {
    for (let i = 0; i < localStorage.length; ++i) {
      const k = localStorage.key(i);
      if (k.endsWith("|songInfernal Galop")) return localStorage.getItem(k);
    }
    return null;
  });
  assert.ok(record, "no record stored for the song");
  await page.goto(origin + "/");
  await waitForScene(page, "MainMenu");
  const again = await page.evaluate(() => {
    for (let i = 0; i < localStorage.length; ++i) {
      const k = localStorage.key(i);
      if (k.endsWith("|songInfernal Galop")) return localStorage.getItem(k);
    }
    return null;
  });
  assert.equal(again, record);
  // The record's fields: the hard chart's caught notes among them.
  assert.ok(record.split(":").includes(String(run.notes_caught)), `record ${record}`);
  await context.close();
});

test("a phone-sized page stacks the menu, and its touches change lanes", async () => {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true, deviceScaleFactor: 2 });
  // Upright, the menu stands the song's details, with Play, under the list.
  const menu = await open(context);
  await waitForScene(menu, "MainMenu");
  await tapToStart(menu, true);
  await menu.waitForTimeout(500);
  const play = centreOf(await shot(menu, "phone-menu"), kPlayPurple);
  assert.ok(play.y > 0.5 && play.x < 0.6, `Play at ${JSON.stringify(play)}`);
  await menu.close();
  const page = await open(context, "?song=cancan&difficulty=easy");
  await tapToStart(page, true);
  await waitForScene(page, "gameScene");
  await page.waitForTimeout(1500);
  const start = ballX(await shot(page, "phone-run"));
  // The right half of the screen moves right, in the game's default control mode.
  await page.touchscreen.tap(300, 600);
  await page.waitForTimeout(800);
  const right = ballX(await shot(page, "phone-after-right"));
  await page.touchscreen.tap(90, 600);
  await page.waitForTimeout(800);
  const back = ballX(await shot(page, "phone-after-left"));
  assert.ok(right > start + 0.05, `a tap on the right took the ball from ${start.toFixed(3)} to ${right.toFixed(3)}`);
  assert.ok(back < right - 0.05, `a tap on the left took the ball from ${right.toFixed(3)} to ${back.toFixed(3)}`);
  noErrors(page);
  await context.close();
});
