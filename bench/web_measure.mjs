// The web pages' size and speed in headless Chromium (1400x1000 viewport):
//   node bench/web_measure.mjs WEB_DIR NODE_MODULES [NATIVE_BUILD_DIR]
//   transfer     HTML, JS and WebAssembly of one page, gzip -9 (goal <= 120 KB)
//   firstFrame   navigation start to the first picture on the canvas, median of 5 (< 0.5 s)
//   cpu          the page's main-thread task time (Performance.getMetrics TaskDuration) over
//                6 s of wall time: promo animating (<= 4 %), hunchlot waiting for a guess (<= 1 %)
//   all cpu      processor time summed over all the browser's threads over 6 s, one page
//                open: a blank page, hunchlot waiting for a guess after a key (goal <= 1.5x the
//                blank page), a plain canvas redrawn at 18.2 Hz and promo animating (<= 1.5x
//                the plain canvas); the median of 3 runs of each
//   frameWork    one animation frame of promo (a ticker step included) as a fraction of a
//                tick, in the page's WebAssembly (the test page frame_work.html, built by
//                scripts/test-web.sh) and, with NATIVE_BUILD_DIR, natively (bench_promo
//                frameWork, medians of 5): goal within a factor of 3; also printed against
//                native at the page's vector width (PCSCREENS_SIMD=ssse3), for comparison
// Exits 1 when a goal is missed.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import {kPagePath, launchBrowser, serve, settled, sleep, until} from '../tests/web/harness.mjs';

const [webDir, nodeModules, nativeDir] = process.argv.slice(2).map((p) => path.resolve(p));
const kTick = 65536 / 1193180;
const server = await serve({[kPagePath]: webDir, '/test/': path.join(webDir, 'obj', 'test-pages')});
const browser = await launchBrowser(nodeModules);
let missed = 0;
const report = (name, value, unit, goal, ok) => {
  if (!ok) ++missed;
  console.log(`${name.padEnd(28)} ${value.padStart(9)} ${unit.padEnd(6)} goal ${goal}` +
              (ok ? '' : '  MISSED'));
};

for (const program of ['hunchlot', 'promo']) {
  let bytes = 0;
  for (const ext of ['.html', '.js', '.wasm'])
    bytes += zlib.gzipSync(fs.readFileSync(path.join(webDir, program + ext)), {level: 9}).length;
  report(`${program} transfer (gzip)`, (bytes / 1024).toFixed(1), 'KB', '<= 120 KB', bytes <= 120 * 1024);
}

async function open(program) {
  const page = await browser.newPage();
  await page.goto(server.base + kPagePath + program + '.html', {waitUntil: 'load'});
  await until(page, () => window.PcPage && PcPage.firstFrameAt !== null, 'the first frame');
  return page;
}

for (const program of ['hunchlot', 'promo']) {
  const times = [];
  for (let i = 0; i < 5; ++i) {
    const page = await open(program);
    times.push(await page.evaluate(() => PcPage.firstFrameAt));
    await page.close();
  }
  times.sort((a, b) => a - b);
  report(`${program} first frame`, (times[2] / 1000).toFixed(3), 's', '< 0.5 s', times[2] < 500);
}

// The share of one core the page's main thread takes over `seconds`.
async function cpu(page, seconds) {
  const session = await page.createCDPSession();
  await session.send('Performance.enable');
  const metric = async () => {
    const {metrics} = await session.send('Performance.getMetrics');
    return metrics.find((m) => m.name === 'TaskDuration').value;
  };
  const before = await metric(), start = Date.now();
  await sleep(seconds * 1000);
  const used = (await metric()) - before;
  return used / ((Date.now() - start) / 1000);
}

// Processor time (nanoseconds) run so far by every thread of the browser and of each process
// below it (renderers, the GPU and audio services), from each thread's schedstat: exact, where
// the USER_HZ ticks of /proc/PID/stat are sampled and miss most of a page's short bursts.
function browserTime() {
  const children = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(name));
    } catch (e) {
      // gone meanwhile
    }
  }
  const used = new Map();
  const visit = (pid) => {
    try {
      for (const thread of fs.readdirSync(`/proc/${pid}/task`)) {
        const run = fs.readFileSync(`/proc/${pid}/task/${thread}/schedstat`, 'utf8');
        used.set(`${pid}/${thread}`, Number(run.split(' ')[0]));
      }
    } catch (e) {
      // gone meanwhile
    }
    for (const child of children.get(pid) || []) visit(child);
  };
  visit(browser.process().pid);
  return used;
}
// The share of one core all the browser's threads take over `seconds` (those that end
// meanwhile aside).
async function allCpu(seconds) {
  const before = browserTime(), start = Date.now();
  await sleep(seconds * 1000);
  let ns = 0;
  for (const [thread, used] of browserTime()) ns += used - (before.get(thread) || 0);
  return ns / 1e9 / ((Date.now() - start) / 1000);
}
const kPlainCanvas = 'data:text/html,<canvas id=c width=320 height=200></canvas><script>' +
    'const g=c.getContext("2d");let n=0;setInterval(()=>{g.fillStyle=n++%2?"red":"blue";' +
    'g.fillRect(0,0,320,200)},1000/18.2)</script>';
async function medianAllCpu(prepare) {
  const shares = [];
  for (let i = 0; i < 3; ++i) {
    const page = await prepare();
    shares.push(await allCpu(6));
    await page.close();
  }
  return shares.sort((a, b) => a - b)[1];
}
{
  for (const page of await browser.pages()) await page.close();
  const blank = await medianAllCpu(async () => {
    const page = await browser.newPage();
    await page.goto('about:blank');
    await sleep(1000);
    return page;
  });
  report('blank page all cpu', (100 * blank).toFixed(2), '%', '', true);
  const waiting = await medianAllCpu(async () => {
    const page = await open('hunchlot');
    await until(page, () => PcPage.waits > 20, 'the title');
    await page.keyboard.press('k');
    await settled(page, 'the first guess asked');
    await page.keyboard.press('5');
    await sleep(1000);
    return page;
  });
  report('hunchlot waiting all cpu', (100 * waiting).toFixed(2), '%',
         `${(waiting / blank).toFixed(2)}x blank <= 1.5x`, waiting <= 1.5 * blank);
  const plain = await medianAllCpu(async () => {
    const page = await browser.newPage();
    await page.goto(kPlainCanvas);
    await sleep(1000);
    return page;
  });
  report('plain 18.2 Hz canvas all cpu', (100 * plain).toFixed(2), '%', '', true);
  const promo = await medianAllCpu(async () => {
    const page = await open('promo');
    await until(page, () => PcPage.waits > 100, 'the animation', 60000);
    return page;
  });
  report('promo animating all cpu', (100 * promo).toFixed(2), '%',
         `${(promo / plain).toFixed(2)}x plain <= 1.5x`, promo <= 1.5 * plain);
}

{
  const page = await open('promo');
  // Into the endless animation: well past the drawing phases.
  await until(page, () => PcPage.waits > 100, 'the animation', 60000);
  const share = await cpu(page, 6);
  report('promo animating cpu', (100 * share).toFixed(2), '%', '<= 4 %', share <= 0.04);
  await page.close();
}
{
  const page = await open('hunchlot');
  // Past the title, which appears one step per tick, to its "$" frame that a key leaves.
  await until(page, () => PcPage.waits > 20, 'the title');
  await page.keyboard.press('k');
  await settled(page, 'the first guess asked');
  const share = await cpu(page, 6);
  report('hunchlot waiting cpu', (100 * share).toFixed(2), '%', '<= 1 %', share <= 0.01);
  await page.close();
}

{
  // Medians of 5 page loads and of 5 native repetitions: single runs of a few microseconds
  // swing by half.
  const webRuns = [];
  for (let i = 0; i < 5; ++i) {
    const page = await browser.newPage();
    const line = new Promise((resolve) => page.on('console', (m) => {
      const found = /frameWork fraction_of_tick ([0-9.e-]+)/.exec(m.text());
      if (found) resolve(Number(found[1]));
    }));
    await page.goto(server.base + '/test/frame_work.html');
    webRuns.push(await line);
    await page.close();
  }
  const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const web = median(webRuns);
  report('promo frame work (web)', (100 * web).toFixed(4), '% tick', '', true);
  if (nativeDir) {
    const native = (simd) => {
      const out = execFileSync(path.join(nativeDir, 'bench', 'bench_promo'),
                               ['--benchmark_filter=frameWork', '--benchmark_repetitions=5',
                                '--benchmark_format=json'],
                               {encoding: 'utf8', env: {...process.env, PCSCREENS_SIMD: simd}});
      return median(JSON.parse(out).benchmarks.filter((b) => b.run_type === 'iteration')
                        .map((b) => b.fraction_of_tick));
    };
    const best = native('avx2');
    report('promo frame work (native)', (100 * best).toFixed(4), '% tick',
           `web / native ${(web / best).toFixed(2)} <= 3`, web / best <= 3);
    // The page's vectors are 128 bits wide: the same kernels natively, for comparison.
    const same = native('ssse3');
    report('  native at 128-bit vectors', (100 * same).toFixed(4), '% tick',
           `web / native ${(web / same).toFixed(2)} (not a goal)`, true);
  }
}

await browser.close();
await server.close();
process.exit(missed ? 1 : 0);
