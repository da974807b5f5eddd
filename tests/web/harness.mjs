// What the browser tests and the page measurements share: a static server on 127.0.0.1 that
// serves the built pages under a deep path, Debian's chromium or firefox-esr through
// puppeteer-core, the headless host's pictures for comparison, and helpers that wait for the
// program's state.
import {execFileSync} from 'node:child_process';
import {createRequire} from 'node:module';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

// Where the pages are served: anything but the server's root, to show they work under any path.
export const kPagePath = '/served/under/a/path/';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.gif': 'image/gif',
  '.webmanifest': 'application/manifest+json',
};

// Serves each URL prefix from its directory, on `port` (any free one by default); every
// response says how big it was. close() stops it at once, open connections included.
export function serve(routes, port = 0) {
  const served = [];
  const server = http.createServer((request, response) => {
    const url = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    for (const [prefix, dir] of Object.entries(routes)) {
      if (!url.startsWith(prefix)) continue;
      const file = path.join(dir, url.slice(prefix.length));
      if (!file.startsWith(dir) || !fs.existsSync(file) || !fs.statSync(file).isFile()) break;
      const body = fs.readFileSync(file);
      served.push({url, bytes: body.length, file});
      response.writeHead(200, {'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream',
                               'Cache-Control': 'no-store'});
      response.end(body);
      return;
    }
    response.writeHead(404);
    response.end();
  });
  return new Promise((resolve) => {
    server.listen(port, '127.0.0.1', () => {
      const base = `http://127.0.0.1:${server.address().port}`;
      const close = () => new Promise((done) => {
        server.close(done);
        server.closeAllConnections();
      });
      resolve({base, port: server.address().port, served, close});
    });
  });
}

// The engines the tests run in: Debian's Chromium over CDP, Firefox ESR over WebDriver BiDi.
export const kEngines = ['chromium', 'firefox'];

// The engine a test program was given after its three folders (chromium by default); any other
// name ends the run with a word.
export function engineArgument(arg) {
  const engine = arg || 'chromium';
  if (!kEngines.includes(engine)) {
    console.log(`unknown browser engine ${JSON.stringify(engine)}: one of ${kEngines.join(', ')}`);
    process.exit(2);
  }
  return engine;
}

// Firefox's profile, HOME and the XDG folders under it: a folder of its own, whatever the
// environment names.
function firefoxHome() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'web-test-firefox-'));
  fs.mkdirSync(path.join(home, 'profile'));
  return home;
}

// When the tests end, however they do, kills the browser's process group if it still runs and
// removes its folder. puppeteer's own exit handler kills only the first of several browsers.
function endWithTests(browser, home) {
  const child = browser.process();
  process.on('exit', () => {
    if (child && child.exitCode === null && child.signalCode === null) {
      try {
        process.kill(-child.pid, 'SIGKILL');
      } catch (e) {
        child.kill('SIGKILL');
      }
    }
    if (home) fs.rmSync(home, {recursive: true, force: true});
  });
}

// A stop signal ends the tests at once; the exit handlers then kill the browser and remove its
// folders.
for (const [signal, code] of [['SIGTERM', 143], ['SIGHUP', 129]])
  process.on(signal, () => process.exit(code));

// What Firefox takes for a phone: a touch screen alone (no fine pointer, no hover), scroll
// bars over the content as a phone's are, and a screen of the phone's size, which full screen
// fills (it ignores the emulated viewport; at least 500 px wide, Firefox's narrowest window).
function firefoxPhone(phone) {
  return {
    prefs: {'dom.maxtouchpoints.testing.value': 5, 'ui.primaryPointerCapabilities': 1,
            'ui.allPointerCapabilities': 1, 'ui.useOverlayScrollbars': 1},
    env: {MOZ_HEADLESS_WIDTH: String(phone.width), MOZ_HEADLESS_HEIGHT: String(phone.height)},
  };
}

// `engine` (one of kEngines) through puppeteer-core, installed by npm into the build tree
// (nodeModules). browser.engine names it. `phone` ({width, height}) makes a browser whose
// pages are on a phone's touch screen where viewport emulation cannot say so (Firefox).
// `ratio` makes one that renders at that many device pixels to the CSS pixel in a 412x800
// window, as a screen of that density does (an emulated ratio lays out and composites
// otherwise).
export async function launchBrowser(nodeModules, engine = 'chromium', phone = null, ratio = null) {
  const require = createRequire(path.join(nodeModules, 'package.json'));
  const puppeteer = require('puppeteer-core');
  const common = {headless: true, handleSIGTERM: false, handleSIGHUP: false,
                  defaultViewport: ratio ? null : {width: 1400, height: 1000}};
  let browser, home = null;
  if (engine === 'firefox') {
    home = firefoxHome();
    const touch = phone ? firefoxPhone(phone) : {prefs: {}, env: {}};
    if (ratio) {
      touch.prefs['layout.css.devPixelsPerPx'] = String(ratio);
      Object.assign(touch.env, {MOZ_HEADLESS_WIDTH: '412', MOZ_HEADLESS_HEIGHT: '800'});
    }
    try {
      browser = await puppeteer.launch({
        ...common,
        browser: 'firefox',
        protocol: 'webDriverBiDi',
        executablePath: process.env.FIREFOX || '/usr/bin/firefox-esr',
        userDataDir: path.join(home, 'profile'),
        env: {...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'),
              XDG_CACHE_HOME: path.join(home, '.cache'), XDG_DATA_HOME: path.join(home, '.local'),
              ...touch.env},
        // Full screen at once, as a test's next step expects.
        extraPrefsFirefox: {'full-screen-api.transition-duration.enter': '0 0',
                            'full-screen-api.transition-duration.leave': '0 0',
                            'full-screen-api.warning.timeout': 0, ...touch.prefs},
      });
    } catch (e) {
      fs.rmSync(home, {recursive: true, force: true});
      throw e;
    }
  } else {
    const args = ['--mute-audio'];
    if (ratio) args.push(`--force-device-scale-factor=${ratio}`, '--window-size=412,800');
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    browser = await puppeteer.launch({
      ...common,
      executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
      args,
    });
  }
  endWithTests(browser, home);
  browser.engine = engine;
  return browser;
}

// Says that a part of a test does not run in this engine, and why: a line of its own in the
// output, never a silent pass.
export function skipPart(browser, what, why) {
  console.log(`  SKIP in ${browser.engine}: ${what}: ${why}`);
}

// Text as a phone's system keyboard gives it to the focused field: one insertText input, no
// key events.
export function insertText(page, text) {
  if (page.browser().engine !== 'firefox') return page.keyboard.sendCharacter(text);
  // puppeteer's WebDriver BiDi keyboard sends one character at a time, each its own input.
  return page.evaluate((text) => { document.execCommand('insertText', false, text); }, text);
}

// Runs the native program on the headless host and returns its picture and dump file names.
export function headlessRun(program, args, name, dir) {
  const png = path.join(dir, name + '.png'), dump = path.join(dir, name + '.json');
  try {
    execFileSync(program, ['--headless', ...args, '--png', png, '--dump', dump], {stdio: 'pipe'});
  } catch (e) {
    if (!fs.existsSync(dump)) throw e;  // an execution error still writes both
  }
  return {png: path.basename(png), dump: JSON.parse(fs.readFileSync(dump, 'utf8'))};
}

export function tempDir() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'web-test-'));
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Waits until `predicate` (a function run in the page) holds, or fails after `ms`.
export async function until(page, predicate, what, ms = 10000, ...args) {
  try {
    await page.waitForFunction(predicate, {timeout: ms, polling: 20}, ...args);
  } catch (e) {
    const state = await page.evaluate(() => JSON.stringify(window.PcPage || null));
    throw new Error(`timed out waiting for ${what}; page: ${state}`);
  }
}

// The program sleeps waiting for a key and its picture is on the canvas, twice in a row.
export async function settled(page, what) {
  const quiet = () => PcPage.state === 'running' && PcPage.waiting === 'key' &&
                      !PcPage.framePending;
  await until(page, quiet, what);
  await sleep(60);
  await until(page, quiet, what);
}

// Compares the canvas, read back at its own size, with a picture served at `url`. Returns the
// cells (8 x cellHeight pixel blocks) that differ, leaving out `skip` ([row, column], 1-based).
export function compareCanvas(page, url, cellHeight, skip) {
  return page.evaluate(async (url, cellHeight, skip) => {
    const canvas = document.getElementById('screen');
    const image = new Image();
    image.src = url;
    await image.decode();
    if (image.width !== canvas.width || image.height !== canvas.height)
      return [`size ${canvas.width}x${canvas.height}, expected ${image.width}x${image.height}`];
    const reference = new OffscreenCanvas(image.width, image.height);
    const context = reference.getContext('2d');
    context.drawImage(image, 0, 0);
    const want = context.getImageData(0, 0, image.width, image.height).data;
    const got = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const cells = new Set();
    for (let i = 0; i < want.length; i += 4) {
      if (want[i] === got[i] && want[i + 1] === got[i + 1] && want[i + 2] === got[i + 2]) continue;
      const x = (i / 4) % canvas.width, y = Math.floor(i / 4 / canvas.width);
      const row = Math.floor(y / cellHeight) + 1, column = Math.floor(x / 8) + 1;
      if (skip && row === skip[0] && column === skip[1]) continue;
      cells.add(`${row},${column}`);
    }
    return [...cells].slice(0, 10);
  }, url, cellHeight, skip);
}

// Runs each test of `tests` ({name, body}) in turn, one PASS or FAIL line each, then `done()`
// (closing the browser and the server); exits with 1 when one failed. ONLY=WORDS in the
// environment runs the tests whose names hold them.
export async function runTests(tests, kind, done) {
  let failed = 0, ran = 0;
  for (const {name, body} of tests) {
    if (process.env.ONLY && !name.includes(process.env.ONLY)) continue;
    ++ran;
    const started = Date.now();
    try {
      await body();
      console.log(`PASS ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
    } catch (e) {
      ++failed;
      console.log(`FAIL ${name}\n  ${e.stack || e}`);
    }
  }
  await done();
  console.log(failed ? `${failed} of ${ran} ${kind} tests failed` : `all ${ran} ${kind} tests passed`);
  process.exit(failed ? 1 : 0);
}
