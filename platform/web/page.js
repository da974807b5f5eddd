// The page side of the web host: canvas, keys, on-screen typing, Web Audio, the waits' timers,
// the end of the run. Loaded ahead of the generated module code, in its scope, so it reaches the
// module's memory and exports directly. The host's C++ side calls PcPage; the page calls the
// exports _webKeyText, _webKeyDown, _webFrame, _webPaintLayout and _webStart.
var PcPage = (function () {
  'use strict';
  const page = {
    name: document.body.dataset.program || document.title,
    state: 'loading',    // 'running', 'ended', 'error'
    waiting: null,       // while the program sleeps: 'key' (a key ends the sleep) or 'tick'
    waits: 0,            // the host's waits since the run started
    // Tests: the program stops at this wait until release(); a test sets pcHoldAtWait before
    // the page loads to hold the first run.
    holdAtWait: window.pcHoldAtWait === undefined ? null : window.pcHoldAtWait,
    framePending: false, // a picture waits for the next display refresh
    firstFrameAt: null,  // performance.now() when the first picture was painted
    paints: 0,
    busyMs: 0,           // time the program ran between its sleeps
  };
  let resumedAt = null;
  const canvas = document.getElementById('screen');
  const screenBox = document.getElementById('screenbox');
  const cursor = document.getElementById('cursor');
  const context = canvas.getContext('2d', {alpha: false});
  const stage = document.getElementById('stage');
  const status = document.getElementById('status');
  const restart = document.getElementById('restart');
  const typing = document.getElementById('typing');
  let image = null, imagePixels = 0;
  let border = -1;
  let wakeUp = null, timer = 0;
  let audio = null;

  function setState(state) {
    page.state = state;
    document.body.dataset.state = state;
  }

  // ---- picture ----

  // The canvas at 4:3 like a PC monitor, as large as fits, at a whole factor of 640x480 device
  // pixels where one fits; the stage around it shows the border colour.
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const width = stage.clientWidth, height = stage.clientHeight;
    const factor = Math.floor(Math.min(width * ratio / 640, height * ratio / 480));
    const scale = factor >= 1 ? factor / ratio : Math.min(width / 640, height / 480);
    screenBox.style.width = 640 * scale + 'px';
    screenBox.style.height = 480 * scale + 'px';
  }
  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);

  // Where each field of the host's PaintArea lies, in 32-bit words from its start, as the
  // module tells it (webPaintLayout in web_host.cpp); read at the first paint.
  let layoutOf = null;
  function paintLayout() {
    const names = ['pixels', 'width', 'height', 'border', 'count', 'rects', 'rectWords', 'x',
                   'y', 'w', 'h', 'cursorShown', 'cursorColumn', 'cursorRow', 'cursorColour'];
    const table = _webPaintLayout() >> 2;
    const layout = {};
    names.forEach((name, i) => { layout[name] = HEAP32[table + i]; });
    return layout;
  }

  // Paints what the host describes (PaintArea in web_host.cpp): rectangles of its pixels, the
  // border colour, and the cursor laid over the canvas.
  page.paint = function (area) {
    const L = layoutOf || (layoutOf = paintLayout());
    const a = area >> 2;
    const pixels = HEAPU32[a + L.pixels], width = HEAP32[a + L.width];
    const height = HEAP32[a + L.height];
    if (HEAP32[a + L.border] !== border) {
      border = HEAP32[a + L.border];
      stage.style.background = '#' + border.toString(16).padStart(6, '0');
    }
    if (width <= 0 || height <= 0) return;
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      image = null;
    }
    // The image views the host's pixels in place; a grown memory is a new buffer.
    if (!image || imagePixels !== pixels || image.data.buffer !== HEAPU8.buffer) {
      image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4),
                            width, height);
      imagePixels = pixels;
    }
    const count = HEAP32[a + L.count];
    for (let i = 0; i < count; ++i) {
      const r = a + L.rects + L.rectWords * i;
      context.putImageData(image, 0, 0, HEAP32[r + L.x], HEAP32[r + L.y], HEAP32[r + L.w],
                           HEAP32[r + L.h]);
    }
    if (count > 0) {
      page.paints++;
      if (page.firstFrameAt === null) page.firstFrameAt = performance.now();
    }
    showCursor(HEAP32[a + L.cursorShown] !== 0, HEAP32[a + L.cursorColumn],
               HEAP32[a + L.cursorRow], HEAP32[a + L.cursorColour]);
  };

  // The line-input cursor: the bottom two pixel rows of its cell, blinking by a CSS animation
  // (no work for the page while it waits), in phase with the run's start. Hidden, it has no
  // animation at all, which would cost a style update on every frame.
  let cursorState = '', runStartedAt = 0;
  const kCursorPeriod = 2 * 8 / 70 * 1000;  // 8 frames shown, 8 hidden, at 70 Hz
  function showCursor(shown, column, row, colour) {
    const state = shown ? [column, row, colour, canvas.width, canvas.height].join() : '';
    if (state === cursorState) return;
    const appears = cursorState === '';
    cursorState = state;
    cursor.hidden = !shown;
    if (!shown) return;
    cursor.style.left = (100 * column * 8 / canvas.width) + '%';
    cursor.style.top = (100 * (row * 16 + 14) / canvas.height) + '%';
    cursor.style.width = (100 * 8 / canvas.width) + '%';
    cursor.style.height = (100 * 2 / canvas.height) + '%';
    cursor.style.background = '#' + colour.toString(16).padStart(6, '0');
    if (appears) {
      const phase = (performance.now() - runStartedAt) % kCursorPeriod;
      cursor.style.animationDelay = -phase + 'ms';
    }
  }

  function onFrame() {
    page.framePending = false;
    if (page.state !== 'running') return;
    const area = _webFrame();
    if (area) page.paint(area);
  }
  page.askFrame = function () {
    if (page.framePending) return;
    page.framePending = true;
    requestAnimationFrame(onFrame);
  };

  // ---- waits ----

  function resume() {
    const wake = wakeUp;
    if (!wake) return;
    wakeUp = null;
    page.waiting = null;
    clearTimeout(timer);
    resumedAt = performance.now();
    wake();
  }
  page.sleep = function (ms, forKey, wait, wake) {
    if (resumedAt !== null) page.busyMs += performance.now() - resumedAt;
    resumedAt = null;
    wakeUp = wake;
    page.waiting = forKey ? 'key' : 'tick';
    page.waits = wait;
    if (page.holdAtWait !== null && wait >= page.holdAtWait) return;
    if (ms >= 0) timer = setTimeout(resume, ms);
  };
  page.release = function (holdAtWait) {
    page.holdAtWait = holdAtWait === undefined ? null : holdAtWait;
    resume();
  };

  // ---- keys ----

  function keyDown(code, key, modifiers) {
    stringToUTF8(code, _webKeyText(0), 64);
    stringToUTF8(key, _webKeyText(1), 64);
    return _webKeyDown(modifiers) !== 0;
  }
  function keyArrived() {
    if (page.waiting === 'key' && page.holdAtWait === null) resume();
  }
  document.addEventListener('keydown', function (e) {
    if (e.isTrusted) unlockAudio();
    if (page.state !== 'running' || e.target === restart) return;
    const modifiers = (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
                      (e.metaKey ? 8 : 0) |
                      (e.getModifierState && e.getModifierState('AltGraph') ? 16 : 0);
    if (!keyDown(e.code || '', e.key || '', modifiers)) return;
    e.preventDefault();
    keyArrived();
  });

  // Phones and tablets: a hidden input raises the system keyboard; its text and its Enter and
  // Backspace become key presses, and the input itself stays empty.
  function focusTyping() {
    typing.focus({preventScroll: true});
  }
  typing.addEventListener('beforeinput', function (e) {
    if (page.state !== 'running') return;
    let key = null;
    if (e.inputType === 'insertLineBreak' || e.inputType === 'insertParagraph') key = 'Enter';
    else if (e.inputType === 'deleteContentBackward') key = 'Backspace';
    if (key === null) return;
    e.preventDefault();
    keyDown(key, key, 0);
    keyArrived();
  });
  typing.addEventListener('input', function () {
    const text = typing.value;
    typing.value = '';
    if (page.state !== 'running') return;
    for (const ch of text) keyDown('', ch, 0);
    keyArrived();
  });
  canvas.addEventListener('pointerdown', function (e) {
    if (e.pointerType === 'touch' || e.pointerType === 'pen') focusTyping();
  });
  document.getElementById('keyboard').addEventListener('click', focusTyping);

  const fullscreen = document.getElementById('fullscreen');
  if (!stage.requestFullscreen) fullscreen.hidden = true;
  fullscreen.addEventListener('click', function () {
    if (document.fullscreenElement) document.exitFullscreen();
    else stage.requestFullscreen().catch(function () {});
  });

  // ---- sound ----

  // Browsers allow sound only after a user gesture: the first key press or click makes the
  // audio context; before it a beep is silent (its pause is the program's, so it keeps its
  // timing).
  function unlockAudio() {
    try {
      if (!audio) {
        const Context = window.AudioContext || window.webkitAudioContext;
        if (!Context) return;
        audio = new Context();
      }
      if (audio.state === 'suspended') audio.resume();
    } catch (e) {
      audio = null;
    }
  }
  document.addEventListener('pointerdown', function (e) {
    if (e.isTrusted) unlockAudio();
  });
  page.tone = function (frequency, seconds) {
    if (!audio || audio.state === 'closed') return;
    const oscillator = audio.createOscillator();
    oscillator.type = 'square';
    oscillator.frequency.value = frequency;
    const gain = audio.createGain();
    gain.gain.value = 0.1;
    oscillator.connect(gain);
    gain.connect(audio.destination);
    const start = audio.currentTime;
    oscillator.start(start);
    oscillator.stop(start + seconds);
  };

  // ---- start and end ----

  page.finish = function (exitStatus, report) {
    page.waiting = null;
    showCursor(false);
    if (report) {
      setState('error');
      status.textContent = page.name + ' stopped: ' + report;
    } else {
      setState('ended');
      status.textContent = page.name + ' has ended.';
    }
    // Not focused: the key that ended the program would press it when it comes up.
    restart.hidden = false;
  };
  function start() {
    status.textContent = '';
    restart.hidden = true;
    page.waits = 0;
    runStartedAt = performance.now();
    setState('running');
    resumedAt = performance.now();
    _webStart();
  }
  restart.addEventListener('click', start);

  // The program's standard error (its error report) is an error in the console.
  Module['printErr'] = function (text) {
    console.error(text);
  };
  // main() hands the program to the runner; the first run starts once it has returned.
  Module['postRun'] = [start];
  Module['onAbort'] = function (what) {
    setState('error');
    status.textContent = page.name + ' stopped: ' + what;
    restart.hidden = true;
  };
  layout();
  return page;
})();
