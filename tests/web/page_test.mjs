// The page around the programs in a headless browser: the picture's size and sharpness at
// several screens, touch input, the text a screen reader hears, what the page says when the
// program cannot start, the index, accessibility (axe-core), a quiet console, no layout shift,
// and the offline cache.
//   node tests/web/page_test.mjs WEB_DIR NATIVE_BUILD_DIR NODE_MODULES [ENGINE]
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';
import {fileURLToPath, pathToFileURL} from 'node:url';

import {compareCanvas, engineArgument, headlessRun, insertText, kPagePath, launchBrowser, runTests,
        serve, settled, skipPart, sleep, tempDir, until} from './harness.mjs';

const [webDir, nativeDir, nodeModules] = process.argv.slice(2, 5).map((p) => path.resolve(p));
const engine = engineArgument(process.argv[5]);
const sourceDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const refDir = tempDir();
const server = await serve({[kPagePath]: webDir, '/ref/': refDir});
const browser = await launchBrowser(nodeModules, engine);
// The phone's pages: in Firefox a browser of their own, its screen the phone's (these tests'
// phones are all 390x844), made when first needed.
let phoneBrowser = engine === 'firefox' ? null : browser;
const kPhone = {width: 390, height: 844};
const hunchlot = path.join(nativeDir, 'hunchlot');

const tests = [];
const test = (name, body) => tests.push({name, body});

// A fresh browser context (its own service workers and caches) and a page in it, its console
// recorded; a touch screen's in the phone's browser.
async function newPage(viewport) {
  const touch = viewport && viewport.hasTouch;
  if (touch && !phoneBrowser) phoneBrowser = await launchBrowser(nodeModules, engine, kPhone);
  const context = await (touch ? phoneBrowser : browser).createBrowserContext();
  const page = await context.newPage();
  page.messages = [];
  // The tests' own readbacks of the canvas draw a hint about them.
  page.on('console', (m) => {
    if (!/willReadFrequently/.test(m.text())) page.messages.push(m.type() + ': ' + m.text());
  });
  page.on('pageerror', (e) => page.messages.push('pageerror: ' + e.message));
  if (viewport) await page.setViewport(viewport);
  page.done = () => context.close();
  return page;
}

async function open(page, url) {
  await page.goto(url, {waitUntil: 'load'});
  await until(page, () => window.PcPage && PcPage.firstFrameAt !== null, url + ' to start');
}

// The picture's box and the stage, in CSS pixels, and the device pixel ratio.
function measure(page) {
  return page.evaluate(() => {
    const box = document.getElementById('view').getBoundingClientRect();
    const stage = document.getElementById('stage').getBoundingClientRect();
    return {x: box.x, y: box.y, w: box.width, h: box.height, stageW: stage.width,
            stageH: stage.height, ratio: devicePixelRatio};
  });
}

// The picture as shown, in device pixels, against the program's own picture: for each PC
// pixel whether the device pixel at its centre has its exact colour. Returns the share of
// exact centres (`exact`) and of the picture's device pixels that have their PC pixel's colour
// (`every`). The line-input cursor's cell is left out: the page draws it over the picture in its
// on phases.
async function sharpness(page, box) {
  const shot = await page.screenshot({encoding: 'base64', captureBeyondViewport: false,
                                      clip: {x: 0, y: 0, width: box.stageW, height: box.stageH}});
  return page.evaluate(async (shot, box) => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + shot;
    await image.decode();
    const shown = new OffscreenCanvas(image.width, image.height).getContext('2d');
    shown.drawImage(image, 0, 0);
    const got = shown.getImageData(0, 0, image.width, image.height).data;
    const canvas = document.getElementById('screen');
    const want = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const r = box.ratio, sx = box.w * r / canvas.width, sy = box.h * r / canvas.height;
    const cursor = PcPage.cursor;
    const inCursor = (x, y) =>
        cursor && Math.floor(x / 8) === cursor.column && Math.floor(y / 16) === cursor.row;
    // Whether device pixel (dx, dy) has the colour of PC pixel (x, y).
    const matches = (dx, dy, x, y) => {
      const g = 4 * (dy * image.width + dx), w = 4 * (y * canvas.width + x);
      return got[g] === want[w] && got[g + 1] === want[w + 1] && got[g + 2] === want[w + 2];
    };
    let exact = 0, all = 0;
    for (let y = 0; y < canvas.height; ++y) {
      const dy = Math.floor(box.y * r + (y + 0.5) * sy);
      for (let x = 0; x < canvas.width; ++x) {
        if (inCursor(x, y)) continue;
        ++all;
        if (matches(Math.floor(box.x * r + (x + 0.5) * sx), dy, x, y)) ++exact;
      }
    }
    let same = 0, pixels = 0;
    const x0 = Math.round(box.x * r), y0 = Math.round(box.y * r);
    for (let dy = 0; dy < Math.round(box.h * r); ++dy) {
      const y = Math.floor((dy + 0.5) / sy);
      for (let dx = 0; dx < Math.round(box.w * r); ++dx) {
        const x = Math.floor((dx + 0.5) / sx);
        if (inCursor(x, y)) continue;
        ++pixels;
        if (matches(x0 + dx, y0 + dy, x, y)) ++same;
      }
    }
    return {exact: exact / all, every: same / pixels, sx, sy, width: image.width,
            height: image.height};
  }, shot, box);
}

// A hunchlot game screen: text and its edges everywhere.
async function gameScreen(page) {
  await sleep(1000);  // the title drawn, its quit poll past
  await page.keyboard.press('k');
  await settled(page, 'the first guess asked');
  for (const k of ['5', '0', 'Enter']) await page.keyboard.press(k);
  await settled(page, 'guess higher');
}

// The height of the bar below the picture on a page `width` pixels wide, and its help text.
async function barAt(width) {
  const page = await newPage({width, height: 1000});
  await open(page, server.base + kPagePath + 'hunchlot.html');
  const box = await measure(page);
  const keys = await page.$eval('#keys', (e) => e.textContent);
  await page.done();
  return {height: 1000 - box.stageH, keys};
}

test('the picture fills its space at 4:3, sharp, at every screen size', async () => {
  // The help says which letters must be capitals, on one line down to a small laptop's width
  // (the cases below count on it).
  const wide = await barAt(1920), laptop = await barAt(1300);
  if (laptop.height !== wide.height || !/capital Y .*capital X/.test(wide.keys))
    throw new Error(`the bar is ${laptop.height} px high at 1300 px, ${wide.height} px at 1920 ` +
                    `px, and says ${wide.keys}`);
  const bar = laptop.height;
  const cases = [
    {what: 'a laptop', viewport: {width: 1366, height: 650}},
    {what: 'Full HD', viewport: {width: 1920, height: 970}},
    {what: 'a phone', viewport: {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true,
                                 hasTouch: true}},
    {what: 'a phone, full screen', fullScreen: true,
     viewport: {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true}},
    {what: 'an exact whole factor', viewport: {width: 1300, height: 960 + bar}, whole: true},
    {what: 'whole factors only', viewport: {width: 1920, height: 970}, query: '?scale=whole',
     size: [1280, 800]},
  ];
  for (const c of cases) {
    const page = await newPage(c.viewport);
    await open(page, server.base + kPagePath + 'hunchlot.html' + (c.query || ''));
    if (c.fullScreen) {
      await page.click('#fullscreen');
      await until(page, () => document.fullscreenElement !== null, 'full screen');
      await sleep(100);
    }
    await gameScreen(page);
    const box = await measure(page);
    const [w, h] = c.size || (box.stageW * 3 <= box.stageH * 4 ?
                                  [box.stageW, box.stageW * 3 / 4] :
                                  [box.stageH * 4 / 3, box.stageH]);
    const sharp = await sharpness(page, box);
    const blocks = sharp.sx >= 2 && sharp.sy >= 2;
    console.log(`  ${c.what}: ${box.w.toFixed(1)}x${box.h.toFixed(1)} in ` +
                `${box.stageW}x${box.stageH}, ${(100 * sharp.exact).toFixed(1)} % exact centres`);
    if (Math.abs(box.w - w) > 2 || Math.abs(box.h - h) > 2)
      throw new Error(`${c.what}: the picture is ${box.w}x${box.h}, not ${w}x${h}`);
    // A PC pixel two or more device pixels across has its own colour at its centre; a
    // smaller one may share its centre's device pixel with a neighbour (a smooth blur would
    // give few exact centres).
    const least = c.whole || c.size ? 1 : blocks ? 1 : 0.6;
    if (sharp.exact < least)
      throw new Error(`${c.what}: ${(100 * sharp.exact).toFixed(1)} % of the centres are exact`);
    if (c.everyPixel && sharp.every < 1)
      throw new Error(`${c.what}: ${(100 * (1 - sharp.every)).toFixed(2)} % of the picture's ` +
                      'device pixels are blends');
    if (page.messages.length) throw new Error('console: ' + page.messages.join(' | '));
    await page.done();
  }
  // A scale the page cannot read is reported, its control characters escaped, and the
  // default taken.
  const page = await newPage({width: 1366, height: 650});
  await open(page, server.base + kPagePath + 'hunchlot.html?scale=big%1b[2J');
  const box = await measure(page);
  if (!page.messages.some((m) => m.includes('scale=big\\x1b[2J is not sharp or whole')) ||
      Math.abs(box.w - (650 - bar) * 4 / 3) > 2)
    throw new Error(`a bad scale: ${box.w}x${box.h}, console: ${page.messages.join(' | ')}`);
  await page.done();
});

test('?scale=whole is exact pixel for pixel at a fractional device pixel ratio', async () => {
  // A browser that renders at about 2.625 device pixels to the CSS pixel, as a phone does: every
  // device pixel of the picture has its PC pixel's colour, the picture a whole factor of it.
  const phone = await launchBrowser(nodeModules, engine, null, 2.625);
  try {
    const page = (await phone.pages())[0];
    page.messages = [];
    page.on('console', (m) => page.messages.push(m.type() + ': ' + m.text()));
    await open(page, server.base + kPagePath + 'hunchlot.html?scale=whole');
    await gameScreen(page);
    const box = await measure(page);
    const sharp = await sharpness(page, box);
    const view = await page.$eval('#view', (e) => [e.width, e.height]);
    console.log(`  at ${box.ratio}: ${box.w.toFixed(2)}x${box.h.toFixed(2)}, ` +
                `${(100 * sharp.every).toFixed(2)} % of the device pixels exact`);
    // (Firefox keeps the ratio in its 60ths of a CSS pixel: 60/23.)
    if (Math.abs(box.ratio - 2.625) > 0.02 || sharp.every < 1 ||
        view[0] !== Math.round(box.w * box.ratio) || view[0] % 640 !== 0)
      throw new Error(`at ${box.ratio}: the copy ${view} in ${JSON.stringify(box)}, ` +
                      `${(100 * (1 - sharp.every)).toFixed(2)} % blends`);
    if (page.messages.length) throw new Error('console: ' + page.messages.join(' | '));
  } finally {
    await phone.close();
  }
});

test('keyboard alone: Tab reaches every control and the picture, Enter acts on the control', async () => {
  const page = await newPage({width: 1366, height: 650});
  await open(page, server.base + kPagePath + 'hunchlot.html');
  await gameScreen(page);
  const focused = () => page.evaluate(() => document.activeElement.id ||
                                             document.activeElement.textContent);
  const stops = ['skip', 'view', 'textbutton', 'keyboard', 'fullscreen', 'mute', 'Both programs'];
  // From the page's start (the focus on the page itself) and back.
  await page.evaluate(() => document.activeElement.blur());
  const forth = [], back = [];
  for (const _ of stops) {
    await page.keyboard.press('Tab');
    forth.push(await focused());
  }
  for (const _ of stops.slice(1)) {
    await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
    back.push(await focused());
  }
  if (forth.join() !== stops.join() || back.join() !== stops.slice(0, -1).reverse().join())
    throw new Error(`Tab went ${forth.join(' > ')}, Shift+Tab ${back.join(' > ')}`);
  const ring = await page.$eval('#textbutton', (e) => { e.focus(); return getComputedStyle(e).outlineStyle; });
  if (ring === 'none') throw new Error('the focused button shows no focus');
  // Enter on the skip link gives the picture the keys; a digit typed there plays.
  await page.focus('#skip');
  await page.keyboard.press('Enter');
  if (await focused() !== 'view') throw new Error('the skip link leads to ' + await focused());
  await page.keyboard.press('5');
  await until(page, () => document.getElementById('said').textContent.endsWith('? 5'), 'the 5');
  // Enter and Space on "Text" act on it, not on the game; Tab is never typed.
  const waits = await page.evaluate(() => PcPage.waits);
  await page.keyboard.press('Tab');
  if (await focused() !== 'textbutton') throw new Error('Tab from the picture reaches ' + await focused());
  await page.keyboard.press('Enter');
  const opened = await page.$eval('#transcript', (e) => e.classList.contains('shown'));
  await page.keyboard.press(' ');
  const closed = await page.$eval('#transcript', (e) => !e.classList.contains('shown'));
  await sleep(200);
  const after = await page.evaluate(() => ({waits: PcPage.waits,
                                            said: document.getElementById('said').textContent}));
  if (!opened || !closed || after.waits !== waits || !after.said.endsWith('? 5'))
    throw new Error('Enter and Space on "Text": ' + JSON.stringify({opened, closed, waits, after}));
  // A click on the picture gives it the keys back.
  await page.click('#view');
  if (await focused() !== 'view') throw new Error('a click on the picture focuses ' + await focused());
  await page.keyboard.press('0');
  await until(page, () => document.getElementById('said').textContent.endsWith('? 50'), 'the 0');
  if (page.messages.length) throw new Error('console: ' + page.messages.join(' | '));
  await page.done();
});

test('the mute control: by keyboard, kept per program, silences the beep; without storage too', async () => {
  // Tones started, counted in the page.
  const countTones = () => {
    window.tonesStarted = 0;
    const start = OscillatorNode.prototype.start;
    OscillatorNode.prototype.start = function (...args) {
      window.tonesStarted++;
      return start.apply(this, args);
    };
  };
  const state = (page) => page.evaluate(async () => ({
    pressed: document.getElementById('mute').getAttribute('aria-pressed'),
    tones: window.tonesStarted, waits: PcPage.waits}));
  // A game started, and won: its beep.
  const start = async (page) => {
    await page.focus('#view');
    await sleep(1000);  // the title drawn, its quit poll past
    await page.keyboard.press('k');
    await settled(page, 'the first guess asked');
  };
  const win = async (page, started) => {
    if (!started) await start(page);
    await page.focus('#view');
    for (const k of ['9', '7', 'Enter']) await page.keyboard.press(k);
    await settled(page, 'the win');
  };
  const page = await newPage({width: 1366, height: 650});
  await page.evaluateOnNewDocument(countTones);
  await open(page, server.base + kPagePath + 'hunchlot.html');
  await start(page);
  const before = await state(page);
  // Enter on the focused control mutes, and touches nothing of the game.
  await page.focus('#mute');
  await page.keyboard.press('Enter');
  await sleep(100);
  const pressed = await state(page);
  const named = await accessibilityTree(page, await page.$('#mute'),
                                        'the mute control as the accessibility tree names it');
  if (before.pressed !== 'false' || pressed.pressed !== 'true' || pressed.waits !== before.waits ||
      (named && (named.role !== 'button' || named.name !== 'Mute' || named.pressed !== true)))
    throw new Error('muting: ' + JSON.stringify({before, pressed, named}));
  await win(page, true);
  const muted = await state(page);
  // Kept on a new visit of this program, not of the other.
  await open(page, server.base + kPagePath + 'promo.html');
  const other = await state(page);
  await open(page, server.base + kPagePath + 'hunchlot.html');
  const again = await state(page);
  await page.click('#mute');
  await win(page);
  const unmuted = await state(page);
  if (muted.tones !== 0 || other.pressed !== 'false' || again.pressed !== 'true' ||
      unmuted.pressed !== 'false' || unmuted.tones !== 1)
    throw new Error('the mute control: ' + JSON.stringify({muted, other, again, unmuted}));
  if (page.messages.length) throw new Error('console: ' + page.messages.join(' | '));
  await page.done();
  // A browser that refuses the page its storage: the control still works, for this visit.
  const refused = await newPage({width: 1366, height: 650});
  await refused.evaluateOnNewDocument(countTones);
  await refused.evaluateOnNewDocument(() => {
    Object.defineProperty(window, 'localStorage', {get() {
      throw new DOMException('The storage is off', 'SecurityError');
    }});
  });
  await open(refused, server.base + kPagePath + 'hunchlot.html');
  await refused.click('#mute');
  await win(refused);
  const alone = await state(refused);
  if (alone.pressed !== 'true' || alone.tones !== 0)
    throw new Error('without storage: ' + JSON.stringify(alone));
  if (refused.messages.length) throw new Error('console: ' + refused.messages.join(' | '));
  await refused.done();
});

test('on a phone, touches raise the keyboard and keep it; the field and on-screen keys play', async () => {
  const page = await newPage({width: 390, height: 844, deviceScaleFactor: 3, isMobile: true,
                              hasTouch: true});
  await open(page, server.base + kPagePath + 'hunchlot.html');
  const field = await page.$eval('#typing', (e) => e.getAttribute('autocapitalize'));
  if (field !== 'characters') throw new Error('the field asks for ' + field);
  const focused = () => page.evaluate(() => document.activeElement && document.activeElement.id);
  const box = await measure(page);
  await page.touchscreen.tap(box.x + box.w / 2, box.y + box.h / 2);
  await sleep(300);
  if (await focused() !== 'typing') throw new Error('after a touch the focus is on ' + await focused());
  // The field takes text as the system keyboard gives it (insertText, no key events), and
  // Enter as a key; the on-screen keys press theirs. The headless host gets the same keys.
  const tap = async (key) => {
    const button = await page.$(`#touchkeys button[data-key="${key}"]`);
    const r = await button.boundingBox();
    await page.touchscreen.tap(r.x + r.width / 2, r.y + r.height / 2);
  };
  const field_ = (text) => insertText(page, text);
  const enter = () => page.keyboard.press('Enter');
  const steps = [
    [async () => { await sleep(1000); await field_('k'); }, '{wait 10}k', 'the first guess asked'],
    [async () => { await field_('50'); await enter(); }, '50{Enter}', 'guess higher'],
    [async () => { await tap('9'); await tap('9'); await tap('Enter'); }, '99{Enter}', 'guess lower'],
    [async () => { await tap('9'); await tap('7'); await tap('Backspace'); await field_('7');
                   await enter(); }, '97{Enter}', 'the win'],
    [async () => { await field_('Y'); await tap('Enter'); }, 'Y{Enter}', 'the second game'],
    [async () => { await tap('2'); await field_('1'); await tap('Enter'); }, '21{Enter}',
     'the second win'],
  ];
  let script = '';
  for (const [keys, scriptKeys, what] of steps) {
    script += scriptKeys;
    const ref = headlessRun(hunchlot, ['--keys', script], 'touch' + script.length, refDir);
    await keys();
    await settled(page, what);
    const diff = await compareCanvas(page, '/ref/' + ref.png, 16,
                                     ref.dump.mode === 0 ? ref.dump.cursor : null);
    if (diff.length) throw new Error(`${what}: the canvas differs at cells ${diff}`);
    if (await focused() !== 'typing') throw new Error(`${what}: the focus moved to ${await focused()}`);
  }
  const scrolled = await page.evaluate(() => [scrollX, scrollY, visualViewport.scale]);
  if (scrolled.join() !== '0,0,1') throw new Error('the page moved: ' + scrolled);
  if (page.messages.length) throw new Error('console: ' + page.messages.join(' | '));
  await page.done();
});

// The picture, the on-screen keys and what a touch at each key's centre reaches.
function keysAndPicture(page) {
  return page.evaluate(() => {
    const rect = (e) => { const r = e.getBoundingClientRect();
                          return {x: r.x, y: r.y, w: r.width, h: r.height}; };
    const picture = rect(document.getElementById('view'));
    const keys = [...document.querySelectorAll('#touchkeys button')].map((b) => {
      const r = rect(b);
      const hit = document.elementFromPoint(r.x + r.w / 2, r.y + r.h / 2);
      const overlaps = r.x < picture.x + picture.w && picture.x < r.x + r.w &&
                       r.y < picture.y + picture.h && picture.y < r.y + r.h;
      return {key: b.dataset.key, reached: hit === b || b.contains(hit), overlaps,
              shown: r.w > 0 && r.y >= 0 && r.y + r.h <= innerHeight + 0.5 &&
                     r.x + r.w <= innerWidth + 0.5};
    });
    return {picture, keys, stage: rect(document.getElementById('stage'))};
  });
}

test('on a phone in full screen a game plays; with the system keyboard up the keys stay clear', async () => {
  const phone = {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true};
  const page = await newPage(phone);
  await open(page, server.base + kPagePath + 'hunchlot.html');
  const focused = () => page.evaluate(() => document.activeElement && document.activeElement.id);
  const tapOn = async (selector) => {
    const r = await (await page.$(selector)).boundingBox();
    await page.touchscreen.tap(r.x + r.width / 2, r.y + r.height / 2);
  };
  const tap = (key) => tapOn(`#touchkeys button[data-key="${key}"]`);
  await tapOn('#view');
  await tapOn('#fullscreen');
  await until(page, () => document.fullscreenElement !== null, 'full screen');
  // A tap on the picture brings the keys back to the field wherever they went.
  await page.evaluate(() => document.activeElement.blur());
  await tapOn('#view');
  if (await focused() !== 'typing') throw new Error('in full screen a tap focuses ' + await focused());
  const steps = [
    [async () => { await sleep(1000); await insertText(page, 'k'); }, 'the first guess asked'],
    [async () => { await tap('5'); await insertText(page, '0'); await tap('Enter'); },
     'guess higher'],
    [async () => { await insertText(page, '97'); await tap('Enter'); }, 'the win'],
    [async () => { await tap('N'); await tap('Enter'); await sleep(500); await tap('X'); },
     'the final screen'],
  ];
  for (const [keys, what] of steps) {
    await keys();
    await settled(page, what);
    if (await focused() !== 'typing') throw new Error(`${what}: the focus moved to ${await focused()}`);
  }
  const said = await page.$eval('#said', (e) => e.textContent);
  if (!said.includes('? 50') || !said.includes('You win! It took 2 guesses.'))
    throw new Error('the game in full screen said ' + said);
  const inFull = await keysAndPicture(page);
  if (inFull.keys.some((k) => !k.shown || !k.reached))
    throw new Error('full screen hides keys: ' + JSON.stringify(inFull.keys));
  await tap(' ');
  await until(page, () => PcPage.state === 'ended', 'the end');
  await page.evaluate(() => document.fullscreenElement && document.exitFullscreen());
  // A 290 px system keyboard on 360x640 (the layout viewport shrunk to 350), then the phone on
  // its side: the picture keeps half the height, never a stale box over the keys.
  const cases = [
    {what: 'a keyboard up', width: 360, height: 350, least: 160},
    {what: 'on its side', width: 640, height: 360, least: 478},
    {what: 'a larger phone on its side', width: 844, height: 390, least: 518},
  ];
  for (const c of cases) {
    await page.setViewport({...phone, width: c.width, height: c.height});
    // The page arranged for the new size: it fits it.
    await until(page, (w, h) => innerWidth === w && innerHeight === h &&
                                Math.abs(document.body.getBoundingClientRect().height - h) < 1,
                c.what, 5000, c.width, c.height);
    const got = await keysAndPicture(page);
    const p = got.picture, s = got.stage;
    const inside = p.x >= s.x - 0.5 && p.y >= s.y - 0.5 && p.x + p.w <= s.x + s.w + 0.5 &&
                   p.y + p.h <= s.y + s.h + 0.5;
    const bad = got.keys.filter((k) => !k.reached || k.overlaps);
    console.log(`  ${c.what} (${c.width}x${c.height}): the picture ${p.w.toFixed(0)}x${p.h.toFixed(0)}`);
    if (p.w < c.least || !inside || bad.length)
      throw new Error(`${c.what}: the picture ${JSON.stringify(p)} in ${JSON.stringify(s)}, ` +
                      `keys covered ${JSON.stringify(bad)}`);
  }
  if (page.messages.length) throw new Error('console: ' + page.messages.join(' | '));
  await page.done();
});

// The accessibility tree from `element` (only its interesting nodes unless `interestingOnly` is
// false), or null, said on a SKIP line naming `what`, where the engine gives none.
function accessibilityTree(page, element, what, interestingOnly = true) {
  if (engine === 'firefox') {
    skipPart(browser, what, 'no accessibility tree over WebDriver BiDi');
    return null;
  }
  return page.accessibility.snapshot({root: element, interestingOnly});
}

// What the live region holds, entry by entry, as the accessibility tree has it.
async function heard(page) {
  const log = await page.$('#said');
  const tree = await accessibilityTree(page, log, 'the live region read from the accessibility ' +
                                       'tree (its entries\' text read instead)', false);
  if (!tree) return page.$$eval('#said > *', (entries) => entries.map((e) => e.textContent));
  const text = (node) => node.role === 'StaticText' ? node.name :
                                                      (node.children || []).map(text).join('');
  return (tree.children || []).map(text);
}

test('a screen reader hears two whole games once and in order, and can read the screen', async () => {
  const page = await newPage();
  await open(page, server.base + kPagePath + 'hunchlot.html');
  // The transcript shown by a click, which leaves the focus and the keys with the game.
  await page.click('#textbutton');
  const steps = [
    [async () => { await sleep(1000); await page.keyboard.press('k'); }, '{wait 10}k',
     'the first guess asked'],
    [['5', '0', 'Enter'], '50{Enter}', 'guess higher'],
    [['9', '9', 'Enter'], '99{Enter}', 'guess lower'],
    [['9', '8', 'Backspace', '7', 'Enter'], '98{Backspace}7{Enter}', 'the win'],
    [['Y', 'Enter'], 'Y{Enter}', 'the second game'],
    [['2', '1', 'Enter'], '21{Enter}', 'the second win'],
    [async () => { await page.keyboard.press('N'); await page.keyboard.press('Enter');
                   await sleep(500); await page.keyboard.press('x'); }, 'N{Enter}x',
     'the final screen'],
  ];
  let script = '';
  for (const [keys, scriptKeys, what] of steps) {
    script += scriptKeys;
    if (Array.isArray(keys)) {
      for (const k of keys) await page.keyboard.press(k);
    } else {
      await keys();
    }
    await settled(page, what);
    // The screen's text as the headless host has it, without the blanks that end its rows and
    // the rows of decoration only (these screens' box-drawn banners).
    const ref = headlessRun(hunchlot, ['--keys', script], 'said' + script.length, refDir);
    const want = ref.dump.text.map((row) => /[0-9A-Za-z?]/.test(row) ? row.replace(/ +$/, '') : '')
                     .join('\n');
    try {
      await page.waitForFunction((want) => document.getElementById('screentext').textContent === want,
                                 {timeout: 2000, polling: 20}, want);
    } catch (e) {
      const got = await page.$eval('#screentext', (e) => e.textContent);
      throw new Error(`${what}: the screen reads\n${got}\nexpected\n${want}`);
    }
  }
  await page.keyboard.press(' ');
  await until(page, () => PcPage.state === 'ended', 'the end');
  const said = await heard(page);
  const rules = [
    'HUNCHLOT', 'I have decided on a number between one', 'and a hundred, and I want you to guess',
    'what it is. I will tell you to guess', "higher or lower, and we'll count up",
    'the number of guesses you use.', 'TRIES = 1', 'OK. What is your guess?',
  ];
  // Both games whole (the second one's screen is the first one's written anew), each answer
  // kept, and the final screen top to bottom though it is not written in that order.
  const game = [
    'PCBOARD 15.3/2 A PREMIUM COMMERCIAL BBS SOFTWARE', 'HUNCHLOT.EXE REL 1.0',
    '(555)010-4321 HADLOWE TWP., ZZ 00000', 'AUTHOR: DALTON K. WHEELER', 'COPYRIGHT (C) JUNE 1992',
    'THIS GAME IS BASICCALLY A NUTHIN GAME . I PICK A',
    'NUMBER BETWEEN 100 AND 1 AND YOU TAKE AS MANY GUESSES', 'AS YOU NEED TO GUESS MY NUMBER',
    'PRESS A KEY TO START GAME.',
    ...rules, '? 50', 'Guess higher.',
    'TRIES = 2', 'OK. What is your guess?', '? 99', 'Guess lower.',
    'TRIES = 3', 'OK. What is your guess?', '? 97', 'You win! It took 3 guesses.',
    'PLAY AGAIN Y/N:? Y',
    ...rules, '? 21', 'You win! It took 1 guesses.', 'PLAY AGAIN Y/N:? N', 'picture 640x480',
    'YOU HAVE CHOSEN TO CANCEL THE GAME -ON THE WIN SIDE.', 'YOUR FINAL SCORES ARE- 2',
    'PCBOARD 15.3/2 A PREMIUM COMMERCIAL BBS SOFTWARE',
    'I WOULD RATHER OWE YOU THAN BEAT YOU OUT OF IT.', 'HUNCHLOT.EXE REL 1.0',
    '(555)010-4321 HADLOWE TWP., ZZ 00000', 'PRESS SPACEBAR TO END',
  ];
  if (said.join('\n') !== game.join('\n'))
    throw new Error(`the games were heard as\n${said.join('\n')}\nexpected\n${game.join('\n')}`);
  const shown = await page.evaluate(() => ({
    pressed: document.getElementById('textbutton').getAttribute('aria-pressed'),
    focus: document.activeElement.id,
    height: document.getElementById('said').getBoundingClientRect().height,
  }));
  if (shown.pressed !== 'true' || shown.focus === 'textbutton' || shown.height < 50)
    throw new Error('the transcript after the game: ' + JSON.stringify(shown));
  if (page.messages.length) throw new Error('console: ' + page.messages.join(' | '));
  await page.done();
});

test('?shuffle draws the numbers --shuffle draws at that time of day; other parameters are named', async () => {
  // The first secret number of a run at 10:00:00, found by halving on the headless host.
  let low = 1, high = 100, keys = '{wait 10}k', secret = null;
  while (secret === null) {
    const guess = Math.floor((low + high) / 2);
    keys += guess + '{Enter}';
    const ref = headlessRun(hunchlot, ['--shuffle', '--clock', '10:00:00', '--keys', keys],
                            'shuffle', refDir);
    const hint = ref.dump.text.filter((row) => /Guess|You win/.test(row)).pop();
    if (/You win/.test(hint)) secret = guess;
    else if (/higher/.test(hint)) low = guess + 1;
    else high = guess - 1;
    if (low > high) throw new Error('no secret number found: ' + keys);
  }
  if (secret === 97) throw new Error('the shuffled run at 10:00:00 hides 97 as the first does');
  // The page at 10:00:00 (a tick's third past it, as a whole second is on the PC's clock).
  const page = await newPage({width: 1366, height: 650});
  await page.evaluateOnNewDocument(() => {
    const Real = Date;
    const at = new Real(2027, 0, 4, 10, 0, 0).getTime();
    window.Date = class extends Real {
      constructor(...args) {
        super(...(args.length ? args : [at]));
      }
      static now() {
        return at;
      }
    };
  });
  await open(page, server.base + kPagePath + 'hunchlot.html?shuffle&colour=red&colour=blue&x%1b=1');
  await sleep(1000);  // the title drawn, its quit poll past
  await page.keyboard.press('k');
  await settled(page, 'the first guess asked');
  for (const k of [...String(secret), 'Enter']) await page.keyboard.press(k);
  await settled(page, 'the guess');
  const said = await heard(page);
  const answer = said.indexOf('? ' + secret);
  if (answer < 0 || said[answer + 1] !== 'You win! It took 1 guesses.')
    throw new Error(`${secret} at 10:00:00 with ?shuffle: the page said ${said.slice(-4)}`);
  const named = page.messages.filter((m) => /is not a parameter of this page/.test(m));
  if (named.length !== 2 || !named[0].includes('colour') || !named[1].includes('x\\x1b') ||
      named.length !== page.messages.length)
    throw new Error('the console: ' + page.messages.join(' | '));
  await page.done();
  // A value it does not take is named, and the numbers are the fixed ones.
  const valued = await newPage({width: 1366, height: 650});
  await open(valued, server.base + kPagePath + 'hunchlot.html?shuffle=no');
  if (!valued.messages.some((m) => m.includes('shuffle=no: shuffle takes no value')))
    throw new Error('shuffle=no: ' + valued.messages.join(' | '));
  await valued.done();
});

test('the page says what to do when it cannot start, and shows that it is loading', async () => {
  // Opened as a file; without its code; with its code but not its WebAssembly.
  const partial = tempDir();
  fs.copyFileSync(path.join(webDir, 'hunchlot.html'), path.join(partial, 'hunchlot.html'));
  fs.copyFileSync(path.join(webDir, 'hunchlot.js'), path.join(partial, 'noWasm.js'));
  fs.writeFileSync(path.join(partial, 'noWasm.html'),
                   fs.readFileSync(path.join(webDir, 'hunchlot.html'), 'utf8')
                       .replaceAll('hunchlot.js', 'noWasm.js'));
  const broken = await serve({'/': partial});
  const cases = [
    [pathToFileURL(path.join(webDir, 'hunchlot.html')).href, /not from a file/],
    [broken.base + '/hunchlot.html', /did not load/],
    [broken.base + '/noWasm.html', /did not load/],
  ];
  for (const [url, says] of cases) {
    const page = await newPage();
    await page.goto(url, {waitUntil: 'load'});
    await until(page, () => document.body.dataset.state === 'error', url + ' to give up');
    const notice = await page.$eval('#notice', (e) => ({hidden: e.hidden, text: e.textContent}));
    if (notice.hidden || !says.test(notice.text) ||
        !notice.text.includes('cd build-web && python3 -m http.server 8000'))
      throw new Error(`${url}: the page says ${JSON.stringify(notice)}`);
    await page.done();
  }
  await broken.close();
  // Until the first picture the page says it is loading, and how much of the code has come:
  // here the first half of it, then the rest. Compressed, the bytes alone (the length the
  // server names is not what the page reads).
  for (const encoding of [null, 'gzip']) {
    let release = null;
    const held = new Promise((resolve) => { release = resolve; });
    const wasm = fs.readFileSync(path.join(webDir, 'hunchlot.wasm'));
    const slow = http.createServer(async (request, response) => {
      const file = path.join(webDir, new URL(request.url, 'http://x').pathname);
      if (!file.endsWith('.wasm')) {
        if (!file.startsWith(webDir) || !fs.existsSync(file) || !fs.statSync(file).isFile())
          return response.writeHead(404).end();
        const types = {'.js': 'text/javascript', '.html': 'text/html; charset=utf-8',
                       '.png': 'image/png', '.webmanifest': 'application/manifest+json'};
        return response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'text/plain'})
            .end(fs.readFileSync(file));
      }
      const body = encoding ? zlib.gzipSync(wasm) : wasm;
      response.writeHead(200, {'Content-Type': 'application/wasm', 'Content-Length': body.length,
                               ...(encoding ? {'Content-Encoding': encoding} : {})});
      response.write(body.subarray(0, body.length >> 1));
      await held;
      response.end(body.subarray(body.length >> 1));
    });
    await new Promise((resolve) => slow.listen(0, '127.0.0.1', resolve));
    const page = await newPage();
    await page.goto(`http://127.0.0.1:${slow.address().port}/hunchlot.html`);
    const says = encoding ? /^Loading hunchlot…(\d+) kB$/ : /^Loading hunchlot…(\d+) of (\d+) kB$/;
    try {
      await page.waitForFunction((says) => new RegExp(says).test(
          document.getElementById('notice').textContent), {timeout: 10000, polling: 20}, says.source);
    } catch (e) {
      throw new Error(`${encoding || 'uncompressed'}: while loading the page says ` +
                      await page.$eval('#notice', (e) => e.textContent));
    }
    const notice = await page.$eval('#notice', (e) => ({
      hidden: e.hidden, text: e.textContent,
      bar: [document.getElementById('loading').value, document.getElementById('loading').max]}));
    const [, bytes, total] = says.exec(notice.text).map(Number);
    const kB = Math.round(wasm.length / 1000);
    if (notice.hidden || bytes <= 0 || bytes >= kB || (!encoding && total !== kB) ||
        (!encoding && !(notice.bar[0] > 0 && notice.bar[0] < notice.bar[1])))
      throw new Error(`${encoding || 'uncompressed'}, half the code come: ${JSON.stringify(notice)}`);
    release();
    await until(page, () => PcPage.firstFrameAt !== null, 'the first frame');
    if (!await page.$eval('#notice', (e) => e.hidden)) throw new Error('the notice stays up');
    if (page.messages.length) throw new Error('console: ' + page.messages.join(' | '));
    await page.done();
    slow.close();
    slow.closeAllConnections();
  }
  // A browser without streams loads the code whole, and starts.
  const plain = await newPage();
  await plain.evaluateOnNewDocument(() => { delete window.TransformStream; });
  await open(plain, server.base + kPagePath + 'hunchlot.html');
  if (plain.messages.length) throw new Error('without streams: ' + plain.messages.join(' | '));
  await plain.done();
});

test('every page passes axe-core, logs nothing and does not shift; the index shows every program', async () => {
  const axe = path.join(nodeModules, 'axe-core', 'axe.min.js');
  // Every page of the build: the tree's and the outside program's (tiles, built through
  // PCSCREENS_PROGRAMS with the default icon), each with its own title.
  const pages = fs.readdirSync(webDir).filter((f) => f.endsWith('.html') && f !== 'index.html');
  if (!pages.includes('tiles.html')) throw new Error('no page of the outside program: ' + pages);
  const unmeasured = [];
  for (const name of ['index.html', ...pages]) {
    const page = await newPage();
    await page.evaluateOnNewDocument(() => {
      window.shifts = PerformanceObserver.supportedEntryTypes.includes('layout-shift') ? 0 : null;
      if (window.shifts === null) return;
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) window.shifts += entry.value;
      }).observe({type: 'layout-shift', buffered: true});
    });
    await page.goto(server.base + kPagePath + name, {waitUntil: 'load'});
    if (name !== 'index.html')
      await until(page, () => window.PcPage && PcPage.firstFrameAt !== null, name + ' to start');
    await sleep(500);
    await page.addScriptTag({path: axe});
    const result = await page.evaluate(async () => {
      const {violations} = await axe.run(document);
      return {violations: violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.html).join(' ')}`),
              shifts: window.shifts,
              icon: await fetch(document.querySelector('link[rel=icon]').href).then((r) => r.ok),
              pictures: [...document.querySelectorAll('main img')].map(
                  (i) => [i.naturalWidth, i.alt, i.closest('a').getAttribute('href')]),
              shownPictures: [...document.querySelectorAll('main img.screen')].map((i) => {
                const box = i.getBoundingClientRect();
                return {w: box.width, h: box.height, naturalWidth: i.naturalWidth,
                        naturalHeight: i.naturalHeight, rendering: getComputedStyle(i).imageRendering};
              }),
              manifest: await (async () => {
                const link = document.querySelector('link[rel=manifest]');
                if (!link) return null;
                const manifest = await (await fetch(link.href)).json();
                const icons = await Promise.all(manifest.icons.map(async (icon) => {
                  const image = new Image();
                  image.src = new URL(icon.src, link.href).href;
                  await image.decode().catch(() => {});
                  return {...icon, shown: `${image.naturalWidth}x${image.naturalHeight}`};
                }));
                return {scope: new URL(manifest.scope, link.href).href,
                        start: new URL(manifest.start_url, link.href).href, icons};
              })()};
    });
    if (result.violations.length)
      throw new Error(`${name}: axe-core finds ${result.violations.join(' | ')}`);
    if (name !== 'index.html') {
      // The screen as text, shown beside the picture.
      await page.click('#textbutton');
      const shown = await page.evaluate(async () =>
          (await axe.run(document)).violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.html)}`));
      if (shown.length) throw new Error(`${name} with its text shown: axe-core finds ${shown.join(' | ')}`);
    }
    if (result.shifts === null)
      unmeasured.push(name);
    else if (result.shifts !== 0)
      throw new Error(`${name}: the layout shifts by ${result.shifts}`);
    if (!result.icon) throw new Error(`${name}: no icon`);
    const title = await page.title();
    if (name !== 'index.html' && !title.startsWith(name.replace('.html', '')))
      throw new Error(`${name} has the title ${title}`);
    if (page.messages.length) throw new Error(`${name}: console: ${page.messages.join(' | ')}`);
    // Each program installs as its own app: a manifest whose scope holds its page and no other
    // (the index has none), with the icons app launchers take, each the size it says.
    const manifest = result.manifest;
    const url = server.base + kPagePath + name;
    const inScope = (other) => manifest && (server.base + kPagePath + other).startsWith(manifest.scope);
    const sizes = (purpose) => manifest.icons.filter((i) => (i.purpose || 'any') === purpose)
                                             .map((i) => i.sizes);
    if (name === 'index.html' ? manifest !== null :
        !manifest || !url.startsWith(manifest.scope) || !manifest.start.startsWith(manifest.scope) ||
        ['index.html', ...pages].some((p) => p !== name && inScope(p)) ||
        !sizes('any').includes('192x192') || !sizes('any').includes('512x512') ||
        !sizes('maskable').includes('512x512') ||
        manifest.icons.some((i) => i.shown !== i.sizes))
      throw new Error(`${name}'s manifest: ${JSON.stringify(manifest)}`);
    // The index's pictures at 4:3, and so made (no stretch by the page), smooth: every row of
    // their text has its part.
    const ratio = (w, h) => Math.abs(w / h - 4 / 3) > 0.01;
    if ((name === 'index.html' && result.shownPictures.length < 2) ||
        result.shownPictures.some((p) => ratio(p.w, p.h) || ratio(p.naturalWidth, p.naturalHeight) ||
                                         p.rendering === 'pixelated' || p.h < p.naturalHeight * 0.75))
      throw new Error('the index shows its pictures as ' + JSON.stringify(result.shownPictures));
    // The index: hunchlot and promo first, then every other page, each with its picture (or
    // icon) and a text for it.
    const entries = ['hunchlot.html', 'promo.html',
                     ...pages.filter((p) => p !== 'hunchlot.html' && p !== 'promo.html')];
    if (name === 'index.html' &&
        JSON.stringify(result.pictures.map((p) => [p[0] > 0, p[1] !== '', p[2]]).sort()) !==
            JSON.stringify(entries.map((p) => [true, true, p]).sort()))
      throw new Error('the index shows ' + JSON.stringify(result.pictures));
    await page.done();
  }
  if (unmeasured.length)
    skipPart(browser, `no layout shift on ${unmeasured.join(', ')}`,
             'the engine reports no layout shifts');
});

test('the pages start offline, and a new build replaces the cache', async () => {
  // A copy of the pages, so that a rebuild can be made of it; each server on the same port,
  // so the same origin.
  const copy = tempDir();
  fs.cpSync(webDir, copy, {recursive: true, filter: (f) => !f.startsWith(path.join(webDir, 'obj'))});
  let site = await serve({'/': copy});
  const {port, base} = site;
  const page = await newPage();
  const cacheNames = () => page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    return (await caches.keys()).sort();
  });
  const wasmBytes = () => page.evaluate(async () =>
      (await (await fetch('hunchlot.wasm')).arrayBuffer()).byteLength);
  await open(page, base + '/hunchlot.html');
  const first = await cacheNames();
  if (first.length !== 1) throw new Error('caches: ' + first);
  await site.close();
  for (const name of ['promo.html', 'tiles.html', 'hunchlot.html?speed=instant']) {
    await open(page, base + '/' + name);
    if (name.startsWith('hunchlot')) {
      await sleep(1000);  // the title drawn, its quit poll past
      await page.keyboard.press('k');
      await settled(page, name + ' offline: the first guess asked');
    }
  }
  await page.goto(base + '/', {waitUntil: 'load'});
  if (!await page.$('a[href="hunchlot.html"]')) throw new Error('no index offline');
  // A rebuild: another hunchlot.wasm (a custom section more) and the worker made for it.
  const wasm = path.join(copy, 'hunchlot.wasm');
  const section = Buffer.concat([Buffer.from([0, 9, 8]), Buffer.from('rebuilt!')]);
  fs.appendFileSync(wasm, section);
  const files = [...fs.readFileSync(path.join(copy, 'sw.js'), 'utf8')
                     .matchAll(/^  '([^']+)',?$/gm)].map((m) => m[1]);
  execFileSync('cmake', [`-DDIR=${copy}`, `-DFILES=${files.join('|')}`,
                         `-DTEMPLATE=${path.join(sourceDir, 'platform/web/pages/sw.js.in')}`,
                         '-P', path.join(sourceDir, 'platform/web/offline.cmake')]);
  site = await serve({'/': copy}, port);
  await open(page, base + '/hunchlot.html');
  await until(page, async (old) => {
    const names = await caches.keys();
    return names.length === 1 && names[0] !== old;
  }, 'the new cache', 10000, first[0]);
  await site.close();
  await open(page, base + '/hunchlot.html');
  const bytes = await wasmBytes();
  if (bytes !== fs.statSync(wasm).size)
    throw new Error(`offline the wasm has ${bytes} bytes, the new build's ${fs.statSync(wasm).size}`);
  await page.done();
});

// A server on `port` that answers every request with 503, or never ('hang'); close() ends it
// and its open connections.
function faultyServer(port, mode) {
  const server = http.createServer((request, response) => {
    if (mode === 'hang') return;
    response.writeHead(503, {'Content-Type': 'text/html'});
    response.end('<!doctype html><title>down</title>down for maintenance');
  });
  return new Promise((resolve) => server.listen(port, '127.0.0.1', () => resolve({
    close: () => new Promise((done) => {
      server.close(done);
      server.closeAllConnections();
    }),
  })));
}

// A copy of the pages in a new folder; with `rebuilt`, its hunchlot.wasm is another (a custom
// section more) and its worker made for that.
function copyPages(rebuilt) {
  const copy = tempDir();
  fs.cpSync(webDir, copy, {recursive: true, filter: (f) => !f.startsWith(path.join(webDir, 'obj'))});
  if (rebuilt) {
    fs.appendFileSync(path.join(copy, 'hunchlot.wasm'),
                      Buffer.concat([Buffer.from([0, 9, 8]), Buffer.from('rebuilt!')]));
    const files = [...fs.readFileSync(path.join(copy, 'sw.js'), 'utf8')
                       .matchAll(/^  '([^']+)',?$/gm)].map((m) => m[1]);
    execFileSync('cmake', [`-DDIR=${copy}`, `-DFILES=${files.join('|')}`,
                           `-DTEMPLATE=${path.join(sourceDir, 'platform/web/pages/sw.js.in')}`,
                           '-P', path.join(sourceDir, 'platform/web/offline.cmake')]);
  }
  return copy;
}

// Checks the server for a new worker of this page and returns the state it settles in:
// 'activated' when it was taken, 'redundant' when its install failed.
const updated = (page) => page.evaluate(async () => {
  const registration = await navigator.serviceWorker.getRegistration();
  const found = new Promise((resolve) => registration.addEventListener(
      'updatefound', () => resolve(registration.installing), {once: true}));
  await registration.update();
  const worker = await Promise.race([found, new Promise((resolve) => setTimeout(resolve, 10000))]);
  if (!worker) return 'no new worker';
  while (worker.state !== 'activated' && worker.state !== 'redundant')
    await new Promise((resolve) => worker.addEventListener('statechange', resolve, {once: true}));
  return worker.state;
});

test('the cache answers for a server that fails or hangs, and for each copy', async () => {
  const copy = copyPages(false), other = copyPages(true);
  const site = await serve({'/a/': copy, '/b/': other});
  const {port, base} = site;
  const page = await newPage();
  const cacheNames = () => page.evaluate(async () => (await caches.keys()).sort());
  await open(page, base + '/a/hunchlot.html');
  await page.evaluate(() => navigator.serviceWorker.ready);
  const [first] = await cacheNames();
  // The copy under /b/ (another build) is cached beside it and removes nothing of /a/'s.
  await open(page, base + '/b/hunchlot.html');
  await page.evaluate(() => navigator.serviceWorker.ready);
  const both = await cacheNames();
  if (both.length !== 2 || !both.includes(first)) throw new Error('caches: ' + both);
  // A file that is not the one the worker was built with: its install fails, the old stays.
  fs.appendFileSync(path.join(other, 'hunchlot.wasm'), 'changed');
  fs.appendFileSync(path.join(other, 'sw.js'), '\n// a new worker\n');
  const state = await updated(page);
  if (state !== 'redundant') throw new Error('the install of a wrong file ended ' + state);
  if (JSON.stringify(await cacheNames()) !== JSON.stringify(both))
    throw new Error('after a failed install the caches are ' + await cacheNames());
  await site.close();
  for (const mode of ['503', 'hang']) {
    const down = await faultyServer(port, mode);
    for (const name of ['a/hunchlot.html?speed=instant', 'b/promo.html']) {
      try {
        await open(page, base + '/' + name);
      } catch (e) {
        throw new Error(`with a server that ${mode === 'hang' ? 'hangs' : 'answers 503'}: ${e}`);
      }
    }
    await down.close();
  }
  await page.done();
});

await runTests(tests, 'page', async () => {
  if (phoneBrowser && phoneBrowser !== browser) await phoneBrowser.close();
  await browser.close();
  await server.close();
});
