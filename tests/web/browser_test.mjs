// Both programs in a headless browser, played through real key events, against the headless
// host's pictures for the same keys.
//   node tests/web/browser_test.mjs WEB_DIR NATIVE_BUILD_DIR NODE_MODULES [ENGINE]
// WEB_DIR is the built pages (scripts/build-web.sh), with the test pages in obj/test-pages;
// ENGINE is chromium (the default) or firefox.
import path from 'node:path';

import {compareCanvas, engineArgument, headlessRun, kPagePath, launchBrowser, runTests, serve,
        settled, skipPart, sleep, tempDir, until} from './harness.mjs';

const [webDir, nativeDir, nodeModules] = process.argv.slice(2, 5).map((p) => path.resolve(p));
const engine = engineArgument(process.argv[5]);
const refDir = tempDir();
const server = await serve({[kPagePath]: webDir, '/ref/': refDir,
                            '/test/': path.join(webDir, 'obj', 'test-pages')});
const browser = await launchBrowser(nodeModules, engine);

// The audio graph, as the tests see it: every context made and every oscillator started.
function recordAudio() {
  window.audioRecord = {contexts: 0, tones: []};
  const Real = window.AudioContext;
  window.AudioContext = class extends Real {
    constructor(...args) {
      super(...args);
      window.audioRecord.contexts++;
      window.audioRecord.context = this;
    }
    createOscillator() {
      const oscillator = super.createOscillator();
      const tone = {};
      window.audioRecord.tones.push(tone);
      const start = oscillator.start.bind(oscillator), stop = oscillator.stop.bind(oscillator);
      oscillator.start = (when) => {
        Object.assign(tone, {type: oscillator.type, frequency: oscillator.frequency.value,
                             start: when, state: this.state});
        start(when);
      };
      oscillator.stop = (when) => {
        tone.stop = when;
        stop(when);
      };
      return oscillator;
    }
  };
}

async function openPage(name, prefix = kPagePath, holdAtWait = undefined) {
  const page = await browser.newPage();
  if (holdAtWait !== undefined)
    await page.evaluateOnNewDocument((wait) => { window.pcHoldAtWait = wait; }, holdAtWait);
  const messages = [];
  page.on('console', (m) => messages.push(m.type() + ': ' + m.text()));
  page.on('pageerror', (e) => messages.push('pageerror: ' + e.message));
  page.messages = messages;
  await page.evaluateOnNewDocument(recordAudio);
  await page.goto(server.base + prefix + name, {waitUntil: 'load'});
  await until(page, () => window.PcPage && PcPage.state === 'running', name + ' to start');
  return page;
}

// Types `keys` as real key presses: "\n" is Enter, " " the space bar.
async function type(page, keys) {
  for (const k of keys) await page.keyboard.press(k === '\n' ? 'Enter' : k);
}

// The canvas equals the headless picture (the cursor cell aside), within a few seconds.
async function expectPicture(page, ref, what) {
  const skip = ref.dump.mode === 0 ? ref.dump.cursor : null;
  const cellHeight = ref.dump.mode === 7 ? 8 : 16;
  let diff;
  for (let tries = 0; tries < 100; ++tries) {
    diff = await compareCanvas(page, '/ref/' + ref.png, cellHeight, skip);
    if (diff.length === 0) return;
    await sleep(50);
  }
  throw new Error(`${what}: the canvas differs from the headless picture at cells ${diff}`);
}

// The line-input cursor over the canvas: in the cell the headless dump names (1-based), in the
// colour of that cell's text, blinking at the display's cursor rate.
async function expectCursor(page, dump, what) {
  const [row, column] = dump.cursor;
  const at = () => page.evaluate(() => PcPage.cursor && {...PcPage.cursor});
  const first = await at();
  // Drawn into the picture at its phases, one every 8 frames at 70 Hz.
  await until(page, (phases) => PcPage.cursor && PcPage.cursor.phases >= phases + 2,
              `${what}: the cursor's blinking`, 2000, first ? first.phases : 0);
  if (!first || first.column !== column - 1 || first.row !== row - 1)
    throw new Error(`${what}: the cursor is ${JSON.stringify(first)}, not at ${row},${column}`);
}

const hunchlot = path.join(nativeDir, 'hunchlot'), promo = path.join(nativeDir, 'promo');
const tests = [];
const test = (name, body) => tests.push({name, body});

test('hunchlot plays as on the headless host, and says when it has ended', async () => {
  // The title appears one step per tick and its "$" frame moves every tick: held at the wait
  // where the headless host stopped (its clock moves one tick per wait, and it stops at the
  // first wait for a key that its script cannot answer), the two pictures are the same.
  const title = headlessRun(hunchlot, [], 'title', refDir);
  const titleWait = title.dump.ticks + 1;
  const page = await openPage('hunchlot.html?speed=instant', kPagePath, titleWait);
  await until(page, (wait) => PcPage.waits === wait && !PcPage.framePending, 'the title', 10000,
              titleWait);
  await expectPicture(page, title, 'the title');
  await page.evaluate(() => PcPage.release());
  // Browser keys and the same keys as a headless script, with what they lead to.
  const steps = [
    ['k', '{wait 10}k', 'the first guess asked'],
    ['50\n', '50{Enter}', 'guess higher'],
    ['99\n', '99{Enter}', 'guess lower'],
    ['97\n', '97{Enter}', 'the win'],
    ['Y\n', 'Y{Enter}', 'the second game'],
    ['21\n', '21{Enter}', 'the second win'],
  ];
  let script = '';
  for (const [keys, scriptKeys, what] of steps) {
    script += scriptKeys;
    const ref = headlessRun(hunchlot, ['--keys', script], 'hunchlot' + script.length, refDir);
    await type(page, keys);
    await settled(page, what);
    await expectPicture(page, ref, what);
    if (ref.dump.mode === 0) await expectCursor(page, ref.dump, what);
    if (what === 'the win') {
      const tones = await page.evaluate(() => window.audioRecord.tones);
      if (tones.length !== 1) throw new Error(`the win started ${tones.length} tones, not 1`);
      const [tone] = tones;
      if (tone.type !== 'square' || Math.abs(tone.frequency - 799.718) > 0.01 ||
          Math.abs(tone.stop - tone.start - 0.24716) > 0.0005)
        throw new Error('the beep is ' + JSON.stringify(tone));
      // The context ran for the tone and is suspended again once it has played. Firefox with
      // no sound output never starts the context's clock.
      const clockStarts = engine !== 'firefox' ||
          await until(page, () => window.audioRecord.context.currentTime > 0, 'the audio clock',
                      3000).then(() => true, () => false);
      if (!clockStarts) {
        skipPart(browser, 'the audio suspended after the beep',
                 'no sound output here, so the audio clock never starts');
      } else {
        await until(page, () => window.audioRecord.context.state === 'suspended' &&
                                window.audioRecord.context.currentTime >=
                                    window.audioRecord.tones[0].stop,
                    'the audio suspended after the beep');
      }
    }
  }
  // "N" ends the games with the circle shower; "X" cuts it short.
  await type(page, 'N\n');
  await sleep(300);
  await type(page, 'X');
  script += 'N{Enter}X';
  await expectPicture(page, headlessRun(hunchlot, ['--keys', script], 'final', refDir),
                      'the final screen');
  await settled(page, 'the final screen');
  await type(page, ' ');
  await until(page, () => PcPage.state === 'ended', 'the end');
  const status = await page.$eval('#status', (e) => e.textContent);
  if (!/has ended/.test(status)) throw new Error('the end is reported as: ' + status);
  if (await page.$eval('#restart', (e) => e.hidden)) throw new Error('no way to start again');
  // Starting again shows the title once more.
  await page.evaluate((wait) => { PcPage.holdAtWait = wait; }, titleWait);
  await page.click('#restart');
  await until(page, (wait) => PcPage.state === 'running' && PcPage.waits === wait &&
                              !PcPage.framePending, 'the title after a restart', 10000, titleWait);
  await expectPicture(page, title, 'the title again');
  await page.close();
});

test('the beep is silent before a user gesture, and keeps its pause', async () => {
  const page = await openPage('hunchlot.html');
  // Key events made by the page's own script are no user gesture.
  const press = (key, code) => page.evaluate((key, code) => {
    document.dispatchEvent(new KeyboardEvent('keydown', {key, code, bubbles: true,
                                                         cancelable: true}));
  }, key, code);
  await sleep(1000);  // the title drawn, its quit poll past
  await press('k', 'KeyK');
  await settled(page, 'the first guess asked');
  await press('9', 'Digit9');
  await press('7', 'Digit7');
  const before = Date.now();
  await press('Enter', 'Enter');
  await settled(page, 'the win');
  const spent = (Date.now() - before) / 1000;
  const audio = await page.evaluate(() => window.audioRecord);
  if (audio.contexts !== 0 || audio.tones.length !== 0)
    throw new Error('sound before a gesture: ' + JSON.stringify(audio));
  if (spent < 0.4) throw new Error(`the silent beep took ${spent} s, not its 8 ticks`);
  await page.close();
});

test('promo draws its phases and animates as on the headless host; a key ends it', async () => {
  // The program is held at a wait: the headless host stops at the same wait with
  // --ticks one less (its clock moves one tick per wait).
  const page = await openPage('promo.html?speed=instant', kPagePath, 1);
  for (const wait of [1, 40, 80, 120, 160, 200]) {
    await page.evaluate((wait) => {
      if (PcPage.waits < wait) PcPage.release(wait);
    }, wait);
    await until(page, (wait) => PcPage.waits >= wait && PcPage.waiting && !PcPage.framePending,
                `wait ${wait}`, 20000, wait);
    const waits = await page.evaluate(() => PcPage.waits);
    if (waits !== wait) throw new Error(`held at wait ${waits}, not ${wait}`);
    await sleep(50);
    await expectPicture(page, headlessRun(promo, ['--ticks', String(wait - 1)], 'promo' + wait,
                                          refDir), `promo at wait ${wait}`);
  }
  await page.evaluate(() => PcPage.release());
  await sleep(200);
  // A hundred ticker steps and more: heard once, its letters never; the screen's text names
  // the picture.
  const said = await page.$$eval('#said > div', (entries) => entries.map((e) => e.textContent));
  if (said.join('|') !== 'picture 320x200|MORV KICKS ASS! MORV|MORV ENTERTAINMENT 555-010-4321')
    throw new Error('promo was heard as ' + JSON.stringify(said));
  await until(page, () => /^picture 320x200\n +MORV KICKS ASS!/.test(
                              document.getElementById('screentext').textContent),
              'the screen text');
  await type(page, 'q');
  await until(page, () => PcPage.state === 'ended', 'the end after a key');
  await page.close();
});

test('promo draws at the period pace by default, shown as it builds up', async () => {
  // The funnel alone takes the period PC over five seconds.
  const page = await openPage('promo.html');
  await sleep(1500);
  const state = await page.evaluate(() => ({paints: PcPage.paints, waits: PcPage.waits}));
  if (state.paints < 5 || state.waits > 0)
    throw new Error('after 1.5 s the page is at ' + JSON.stringify(state));
  await page.close();
  // A speed the page cannot read is reported, and the default taken: read whole, neither cut
  // at a NUL nor at its 64th byte.
  const unread = [['fast', /speed=fast is not/], ['2%00x', /speed=2\\x00x is not/],
                  ['1'.repeat(70), /speed= is longer than 63 bytes/]];
  for (const [value, said] of unread) {
    const bad = await openPage('promo.html?speed=' + value);
    await until(bad, () => PcPage.paints > 0, 'the first picture at the default speed');
    await sleep(300);
    if (!bad.messages.some((m) => said.test(m)))
      throw new Error(`no word on speed=${value}: ` + bad.messages.join(' | '));
    await bad.close();
  }
});

test('a hidden page does no work; shown again, it goes on', async () => {
  const page = await openPage('promo.html?speed=instant');
  await until(page, () => PcPage.waits > 20, 'the animation', 20000);
  const hide = (hidden) => page.evaluate((hidden) => {
    Object.defineProperty(document, 'hidden', {value: hidden, configurable: true});
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await hide(true);
  const waits = await page.evaluate(() => PcPage.waits);
  await sleep(500);  // nine ticks and more
  const hidden = await page.evaluate(() => PcPage.waits);
  if (hidden > waits + 1) throw new Error(`hidden, the page went on from wait ${waits} to ${hidden}`);
  await hide(false);
  await until(page, (waits) => PcPage.waits > waits + 3, 'the animation again', 5000, hidden);
  await page.close();
});

test('without the focus the cursor shows steadily; with it back it blinks again', async () => {
  const page = await openPage('hunchlot.html?speed=instant');
  await until(page, () => PcPage.waits > 20, 'the title');
  await type(page, ['k']);
  await settled(page, 'the first guess asked');
  // Another window takes the focus (the page stays visible), then gives it back.
  const focus = (has) => page.evaluate((has) => {
    Object.defineProperty(document, 'hasFocus', {value: () => has, configurable: true});
    window.dispatchEvent(new Event(has ? 'focus' : 'blur'));
  }, has);
  // The colour of the view's device pixel in the middle of the cursor's two pixel rows.
  const cursorPixel = () => page.evaluate(() => {
    const view = document.getElementById('view'), screen = document.getElementById('screen');
    const c = PcPage.cursor;
    const x = Math.floor((c.column * 8 + 4) * view.width / screen.width);
    const y = Math.floor((c.row * 16 + 15) * view.height / screen.height);
    const [r, g, b] = view.getContext('2d').getImageData(x, y, 1, 1).data;
    return '#' + [r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('');
  });
  await focus(false);
  const phases = await page.evaluate(() => PcPage.cursor.phases);
  await sleep(500);  // four phases and more
  const after = await page.evaluate(() => PcPage.cursor);
  if (after.phases !== phases)
    throw new Error(`without the focus the cursor blinked ${after.phases - phases} phases`);
  const shown = await cursorPixel();
  if (shown !== after.colour)
    throw new Error(`without the focus the cursor's cell shows ${shown}, not ${after.colour}`);
  await focus(true);
  await until(page, (phases) => PcPage.cursor.phases >= phases + 2, 'the blinking again', 2000,
              phases);
  await page.close();
});

test('a key during the paced drawing ends promo at once; Ctrl+Q ends hunchlot', async () => {
  const page = await openPage('promo.html');
  await sleep(1000);  // in the middle of the funnel, which takes over five seconds
  const pressed = Date.now();
  await type(page, 'q');
  await until(page, () => PcPage.state === 'ended', 'the end after a key during the drawing');
  const took = Date.now() - pressed;
  if (took > 1000) throw new Error(`promo ended ${took} ms after the key`);
  await page.close();
  const game = await openPage('hunchlot.html');
  await sleep(1000);  // the title drawn, its quit poll past
  await type(game, ' ');
  await settled(game, 'the first guess asked');
  await game.keyboard.down('Control');
  await game.keyboard.press('KeyQ');
  await game.keyboard.up('Control');
  await until(game, () => PcPage.state === 'ended', 'the end after Ctrl+Q');
  await game.close();
});

test('an execution error leaves its report on the canvas and on the page', async () => {
  const page = await openPage('fault.html', '/test/');
  const ref = headlessRun(path.join(nativeDir, 'obj', 'tests', 'web_fault'), ['--keys', 'x'],
                          'fault', refDir);
  await settled(page, 'the fault program');
  await type(page, 'x');
  await until(page, () => PcPage.state === 'error', 'the error');
  await expectPicture(page, ref, 'the error report');
  const status = await page.$eval('#status', (e) => e.textContent);
  const report = ref.dump.text.find((line) => /\S/.test(line) && !/PRESS/.test(line)).trim();
  if (!status.includes(report)) throw new Error(`the page says "${status}", not "${report}"`);
  if (!page.messages.some((m) => m.startsWith('error: ') && m.includes(report)))
    throw new Error('the report is not in the console: ' + page.messages.join(' | '));
  await page.close();
});

test('the 256-colour demonstration shows its headless picture, the border around it', async () => {
  const page = await openPage('vgademo_page.html', '/test/');
  const ref = headlessRun(path.join(nativeDir, 'vgademo'), [], 'vgademo', refDir);
  await until(page, () => PcPage.waiting === 'key', 'the demonstration waiting for a key');
  await expectPicture(page, ref, 'the demonstration');
  const [r, g, b] = ref.dump.dac[ref.dump.palette[16]].map((v) => Math.round(v * 255 / 63));
  const stage = await page.$eval('#stage', (e) => getComputedStyle(e).backgroundColor);
  if (stage !== `rgb(${r}, ${g}, ${b})`) throw new Error(`the margin shows ${stage}`);
  await page.close();
});

test('Space, arrows, PgDn and Backspace do not scroll or navigate; browser shortcuts pass', async () => {
  const page = await openPage('hunchlot.html');
  // A page that could scroll, and a record of which keys the page kept from the browser.
  await page.evaluate(() => {
    document.documentElement.style.overflow = 'auto';
    document.body.style.overflow = 'visible';
    document.body.style.height = '5000px';
    window.kept = {};
    window.addEventListener('keydown', (e) => { window.kept[e.key] = e.defaultPrevented; });
  });
  await sleep(1000);  // the title drawn, its quit poll past
  await type(page, ' ');  // leaves the title
  await settled(page, 'the first guess asked');
  for (const key of [' ', 'ArrowDown', 'PageDown', 'End', 'Backspace', 'ArrowUp'])
    await page.keyboard.press(key);
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyR');
  await page.keyboard.up('Control');
  await sleep(200);
  const result = await page.evaluate(() => ({y: window.scrollY, kept: window.kept,
                                             url: location.pathname}));
  if (result.y !== 0) throw new Error('the page scrolled to ' + result.y);
  for (const key of [' ', 'ArrowDown', 'PageDown', 'End', 'Backspace', 'ArrowUp'])
    if (!result.kept[key]) throw new Error(`the browser got ${key}: ${JSON.stringify(result)}`);
  if (result.kept['r']) throw new Error('Ctrl+R was kept from the browser');
  await page.close();
});

await runTests(tests, 'browser', async () => {
  await browser.close();
  await server.close();
});
