// The page side of the web host: canvas, keys, on-screen typing, Web Audio, the waits' timers,
// the screen as text for screen readers, the end of the run. Loaded ahead of the generated module code, in its scope, so it reaches the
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
  const context = canvas.getContext('2d', {alpha: false});
  const stage = document.getElementById('stage');
  const status = document.getElementById('status');
  const restart = document.getElementById('restart');
  const typing = document.getElementById('typing');
  const notice = document.getElementById('notice');
  let image = null, imagePixels = 0;
  let border = -1;
  let wakeUp = null, timer = 0;
  let audio = null;

  function setState(state) {
    page.state = state;
    document.body.dataset.state = state;
  }

  // ---- picture ----

  // The program's pictures arrive in `canvas` at their own size (320x200 to 640x480); `view`
  // shows them at 4:3 like a PC monitor, as large as the stage allows. Sharp scaling: `view`
  // holds the picture enlarged by whole factors (each pixel a block of device pixels) and the
  // browser scales that smoothly to the box, so that only the blocks' edges blend; where a
  // whole factor fits exactly nothing is scaled. With ?scale=whole each pixel is a square block
  // of whole device pixels instead (2N x 2N on the 320-pixel-wide screens, N x N on the
  // others), the largest that fits.
  const view = document.getElementById('view');
  // Desynchronized (low latency): each change of the enlarged copy reaches the display on its
  // own instead of with the page's next frame update, whose canvas work was most of the cost of
  // an animation in a browser that draws in software.
  const viewContext = view.getContext('2d', {alpha: false, desynchronized: true});
  const parameters = new URLSearchParams(location.search);
  const scaleOption = parameters.get('scale');
  const wholeOnly = scaleOption === 'whole';
  if (scaleOption !== null && !wholeOnly && scaleOption !== 'sharp')
    console.error(`scale=${escapeText(scaleOption)} is not sharp or whole; sharp it is`);
  // The page's parameters: scale here, speed and shuffle in the host (web_host.cpp). Any other
  // is named once, however often it is given.
  const kParameters = ['scale', 'shuffle', 'speed'];
  for (const name of new Set(parameters.keys())) {
    if (!kParameters.includes(name))
      console.warn(`${escapeText(name)} is not a parameter of this page ` +
                   `(${kParameters.join(', ')}); left alone`);
  }
  let zoomX = 1, zoomY = 1;

  // Control characters of outside text shown as escapes, and a bounded length.
  function escapeText(text) {
    const shown = text.length > 40 ? text.slice(0, 40) + '...' : text;
    return shown.replace(/[\u0000-\u001f\u007f-\u009f]/g,
                         (c) => '\\x' + c.charCodeAt(0).toString(16).padStart(2, '0'));
  }

  // The picture's box in device pixels within a stage of `width` x `height` device pixels.
  function pictureBox(width, height) {
    const w = canvas.width, h = canvas.height;
    if (wholeOnly) {
      const base = w <= 320 ? 2 : 1;
      const n = Math.floor(Math.min(width / (w * base), height / (h * base)));
      if (n >= 1) return {w: w * base * n, h: h * base * n};
    }
    if (width * 3 <= height * 4) return {w: width, h: Math.round(width * 3 / 4)};
    return {w: Math.round(height * 4 / 3), h: height};
  }

  // The stage's size in device pixels: as the browser reports it where it does (and the report
  // agrees with the ratio: an emulated ratio may leave it in CSS pixels), else from its CSS
  // size, which is in 64ths of a pixel and may fall a device pixel short.
  let stageDevice = null;  // {w, h, cssW, cssH} of the last report
  function stageSize(ratio) {
    const box = stage.getBoundingClientRect();
    if (stageDevice && stageDevice.cssW === box.width && stageDevice.cssH === box.height &&
        Math.abs(stageDevice.w - box.width * ratio) <= 1 &&
        Math.abs(stageDevice.h - box.height * ratio) <= 1)
      return stageDevice;
    return {w: Math.floor(box.width * ratio + 0.01), h: Math.floor(box.height * ratio + 0.01)};
  }
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const {w: width, h: height} = stageSize(ratio);
    // A stage with no room shows no picture (never the last one, over what took its place).
    const box = width > 0 && height > 0 ? pictureBox(width, height) : {w: 0, h: 0};
    // On whole device pixels, so that a whole factor stays unscaled; in CSS pixels to a 64th,
    // the unit of the layout, which would cut a longer fraction short: the edges to the nearest,
    // the size up (a size a hair short of its device pixels would lose one).
    const left = Math.floor((width - box.w) / 2), top = Math.floor((height - box.h) / 2);
    const css = (devicePixels, round = Math.round) => round(devicePixels / ratio * 64) / 64 + 'px';
    Object.assign(screenBox.style, {
      position: 'absolute', left: css(left), top: css(top), width: css(box.w, Math.ceil),
      height: css(box.h, Math.ceil),
    });
    if (box.w === 0) return;
    const x = wholeFactor(box.w / canvas.width), y = wholeFactor(box.h / canvas.height);
    if (x !== zoomX || y !== zoomY || view.width !== canvas.width * x ||
        view.height !== canvas.height * y) {
      zoomX = x;
      zoomY = y;
      view.width = canvas.width * x;
      view.height = canvas.height * y;
      viewContext.imageSmoothingEnabled = false;
      enlarge(0, 0, canvas.width, canvas.height);
      if (cursorOn) drawCursor(true);
    }
    // A copy as large as its box in device pixels is shown pixel for pixel. The box's CSS size
    // is in 64ths of a pixel, so at a fractional ratio it is a hair off the device pixels: the
    // nearest pixel of the copy for each device pixel then keeps it exact, where smoothing would
    // blend every edge. Any other size is scaled smoothly.
    view.style.imageRendering = view.width === box.w && view.height === box.h ? 'pixelated' : '';
  }
  // The whole factor for a stretch of `ratio`: below 2 the next one up, scaled down (pixels
  // one or two device pixels across); from 2 on the one below, whose blocks the browser
  // stretches by at most half (as the window host does), which keeps the copy small. At most
  // 16: the stage is a window on one screen.
  function wholeFactor(ratio) {
    if (ratio >= 2) return Math.min(16, Math.floor(ratio));
    return Math.max(1, Math.ceil(ratio));
  }
  function enlarge(x, y, w, h) {
    viewContext.drawImage(canvas, x, y, w, h, x * zoomX, y * zoomY, w * zoomX, h * zoomY);
  }
  const stageObserver = new ResizeObserver(function (entries) {
    const entry = entries[entries.length - 1];
    const device = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
    const css = stage.getBoundingClientRect();
    stageDevice = device ? {w: device.inlineSize, h: device.blockSize, cssW: css.width,
                            cssH: css.height} : null;
    layout();
  });
  try {
    stageObserver.observe(stage, {box: 'device-pixel-content-box'});
  } catch (e) {
    stageObserver.observe(stage);  // a browser without the device pixel box
  }

  // The page's arrangement for the space it has: the visual viewport where the browser has one
  // (what a system keyboard leaves), else the window. The picture keeps at least half of it:
  // the help text gives way first, then the controls that repeat others (the "Keyboard" button:
  // a tap on the picture does the same), and at last the bar scrolls. With the on-screen keys
  // the bar may stand beside the picture instead, where that leaves a larger one (a phone on
  // its side).
  const root = document.documentElement;
  const bar = document.getElementById('bar');
  const kArrangements = [[], ['brief'], ['brief', 'bare'], ['brief', 'bare', 'tight']];
  function arrange() {
    // At the visual viewport's scale: a pinch zoom is no smaller page.
    const viewport = window.visualViewport;
    const pageWidth = viewport ? viewport.width * viewport.scale : window.innerWidth;
    const pageHeight = viewport ? viewport.height * viewport.scale : window.innerHeight;
    root.style.setProperty('--page-height', pageHeight + 'px');
    const barWidth = Math.max(160, Math.min(pageWidth / 2, pageWidth - pageHeight * 4 / 3));
    root.style.setProperty('--bar-width', barWidth + 'px');
    const all = ['brief', 'bare', 'tight', 'side'];
    const pictureArea = () => {
      const w = stage.clientWidth, h = stage.clientHeight;
      return Math.min(w, h * 4 / 3) * Math.min(h, w * 3 / 4);
    };
    const use = (classes) => {
      root.classList.remove(...all);
      root.classList.add(...classes);
    };
    // Below: the first that leaves the picture half of the height.
    const stacked = kArrangements.find((classes) => {
      use(classes);
      return stage.clientHeight * 2 >= pageHeight;
    }) || kArrangements[kArrangements.length - 1];
    use(stacked);
    if (root.classList.contains('touch')) {
      const below = pictureArea();
      // Beside: the first whose bar fits without scrolling.
      const side = kArrangements.slice(0, 3).map((classes) => [...classes, 'side']);
      const beside = side.find((classes) => {
        use(classes);
        return bar.scrollHeight <= bar.clientHeight + 1;
      }) || side[side.length - 1];
      use(beside);
      if (pictureArea() <= below) use(stacked);
    }
    layout();
  }
  window.addEventListener('resize', arrange);
  if (window.visualViewport) window.visualViewport.addEventListener('resize', arrange);
  document.addEventListener('fullscreenchange', arrange);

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
  // border colour, and the cursor.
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
      layout();
    }
    // The image views the host's pixels in place; a grown memory is a new buffer.
    if (!image || imagePixels !== pixels || image.data.buffer !== HEAPU8.buffer) {
      image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4),
                            width, height);
      imagePixels = pixels;
    }
    const count = HEAP32[a + L.count];
    // The enlarged copy is made once per frame, of the rectangles' bounds.
    let left = width, top = height, right = 0, bottom = 0;
    for (let i = 0; i < count; ++i) {
      const r = a + L.rects + L.rectWords * i;
      const x = HEAP32[r + L.x], y = HEAP32[r + L.y], w = HEAP32[r + L.w], h = HEAP32[r + L.h];
      context.putImageData(image, 0, 0, x, y, w, h);
      left = Math.min(left, x);
      top = Math.min(top, y);
      right = Math.max(right, x + w);
      bottom = Math.max(bottom, y + h);
    }
    if (right > left && bottom > top) enlarge(left, top, right - left, bottom - top);
    if (count > 0) {
      page.paints++;
      if (page.firstFrameAt === null) {
        page.firstFrameAt = performance.now();
        notice.hidden = true;
      }
    }
    showCursor(HEAP32[a + L.cursorShown] !== 0, HEAP32[a + L.cursorColumn],
               HEAP32[a + L.cursorRow], HEAP32[a + L.cursorColour]);
  };

  // The line-input cursor: the bottom two pixel rows of its cell, 8 frames shown and 8 hidden
  // at 70 Hz in phase with the run's start. It is drawn into the shown picture at each phase
  // and wiped by enlarging its cell again: a phase change repaints the cursor's cells only,
  // which costs the browser far less than a blinking element over the canvas. `page.cursor`:
  // where it is while it shows, and the phases drawn.
  let cursorState = '', cursorOn = false, blinkTimer = 0, runStartedAt = 0;
  const kCursorPhase = 8 / 70 * 1000;
  page.cursor = null;
  function drawCursor(on) {
    const c = page.cursor;
    if (!c) return;
    cursorOn = on;
    if (on) {
      viewContext.fillStyle = c.colour;
      viewContext.fillRect(c.column * 8 * zoomX, (c.row * 16 + 14) * zoomY, 8 * zoomX, 2 * zoomY);
    } else {
      enlarge(c.column * 8, c.row * 16 + 14, 8, 2);
    }
  }
  // Draws the phase of now and waits for the next. A hidden page draws nothing; a page without
  // the focus, where no key goes, shows the cursor steadily (as terminals do) and blinks again,
  // in phase, once it has the focus back: no wake-up and no repaint while it waits there.
  function blink() {
    clearTimeout(blinkTimer);
    blinkTimer = 0;
    if (!page.cursor || document.hidden) return;
    if (!document.hasFocus()) {
      if (!cursorOn) drawCursor(true);
      return;
    }
    const t = performance.now() - runStartedAt;
    const phase = Math.floor(t / kCursorPhase);
    drawCursor(phase % 2 === 0);
    page.cursor.phases++;
    blinkTimer = setTimeout(blink, (phase + 1) * kCursorPhase - t + 1);
  }
  document.addEventListener('visibilitychange', blink);
  window.addEventListener('focus', blink);
  window.addEventListener('blur', blink);
  function showCursor(shown, column, row, colour) {
    const state = shown ? [column, row, colour, canvas.width, canvas.height].join() : '';
    if (state === cursorState) {
      if (cursorOn) drawCursor(true);  // over what was just painted
      return;
    }
    cursorState = state;
    if (page.cursor && cursorOn) drawCursor(false);
    page.cursor = shown ? {column, row, colour: '#' + colour.toString(16).padStart(6, '0'),
                           phases: 0} : null;
    cursorOn = false;
    blink();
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

  // ---- the screen as text ----

  // The log (a polite live region) gets each announcement as an entry of its own: a line, a
  // picture, or the line being typed. A growing input gets what was typed added to its entry,
  // so a screen reader reads the new characters only, as it echoes typing into a field; an
  // input changed otherwise (a character erased) has its entry rewritten and read whole. A new
  // input gets a new entry: the finished one stays as it was answered.
  // `screentext` holds the whole screen, one row per line, for reading at any time.
  const said = document.getElementById('said');
  const screenText = document.getElementById('screentext');
  const transcript = document.getElementById('transcript');
  const textButton = document.getElementById('textbutton');
  const kEntriesKept = 500;
  let inputEntry = null, inputText = '';
  page.announce = function (kind, text, continues) {
    const shown = transcript.classList.contains('shown');
    const atEnd = shown && said.scrollTop + said.clientHeight >= said.scrollHeight - 2;
    if (kind === 'input' && continues && inputEntry) {
      if (text.startsWith(inputText)) inputEntry.append(text.slice(inputText.length));
      else inputEntry.textContent = text;
    } else {
      const entry = document.createElement('div');
      entry.textContent = text;
      said.append(entry);
      while (said.childElementCount > kEntriesKept) said.firstElementChild.remove();
      inputEntry = kind === 'input' ? entry : null;
    }
    inputText = kind === 'input' ? text : '';
    if (atEnd) said.scrollTop = said.scrollHeight;
  };
  // An animation rewrites a row many times a second: the text follows it at most every second
  // (a quarter of a second when shown), always to its last state, as each change costs the page
  // a layout.
  let textWanted = null, textShownAt = -Infinity, textTimer = 0;
  function showScreenText() {
    textTimer = 0;
    textShownAt = performance.now();
    screenText.textContent = textWanted;
  }
  page.screenText = function (text) {
    textWanted = text;
    if (textTimer) return;
    const every = transcript.classList.contains('shown') ? 250 : 1000;
    const wait = textShownAt + every - performance.now();
    if (wait <= 0) showScreenText();
    else textTimer = setTimeout(showScreenText, wait);
  };
  // The "Text" button shows both below the picture; hidden, they are still read.
  textButton.addEventListener('click', function () {
    const shown = transcript.classList.toggle('shown');
    textButton.setAttribute('aria-pressed', String(shown));
    // Shown, they scroll, and a keyboard reaches them to do so.
    for (const e of [said, screenText]) {
      if (shown) e.tabIndex = 0;
      else e.removeAttribute('tabindex');
    }
    if (shown) said.scrollTop = said.scrollHeight;
    arrange();
  });

  // ---- waits ----

  function resume() {
    const wake = wakeUp;
    if (!wake) return;
    wakeUp = null;
    page.waiting = null;
    wakeAt = null;
    clearTimeout(timer);
    resumedAt = performance.now();
    wake();
  }
  // A hidden page does no work: the sleep's timer waits until the page shows again (the
  // program's clock runs on, and a paced drawing takes no credit for the time).
  let wakeAt = null;
  function startTimer() {
    clearTimeout(timer);
    if (wakeAt !== null && !document.hidden)
      timer = setTimeout(resume, Math.max(0, wakeAt - performance.now()));
  }
  document.addEventListener('visibilitychange', startTimer);
  page.sleep = function (ms, forKey, wait, wake) {
    if (resumedAt !== null) page.busyMs += performance.now() - resumedAt;
    resumedAt = null;
    wakeUp = wake;
    page.waiting = forKey ? 'key' : 'tick';
    page.waits = wait;
    wakeAt = null;
    if (page.holds(wait)) return;
    if (ms >= 0) wakeAt = performance.now() + ms;
    startTimer();
  };
  // Whether the program stops at wait number `wait` (a test's hold).
  page.holds = function (wait) {
    return page.holdAtWait !== null && wait >= page.holdAtWait;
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
  // Keys go to the program while the focus is on the picture, on the page itself or in the
  // typing field. A focused control (a button, the link, the text views) keeps its keys, so that
  // Enter and Space act on it; Tab and Shift+Tab are the browser's everywhere (keyboard.cpp).
  function playsKeys(target) {
    return !target || target === view || target === typing || target === document ||
           target === document.body || target === document.documentElement;
  }
  document.addEventListener('keydown', function (e) {
    if (e.isTrusted) unlockAudio();
    if (page.state !== 'running' || !playsKeys(e.target)) return;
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
  // A touch on the picture raises the keyboard. The stage never takes the focus itself (the
  // mouse-down that follows a touch would move it to the body and drop the keyboard), and its
  // gestures neither scroll nor zoom.
  // A click on it gives the picture the keys again.
  stage.addEventListener('pointerdown', function (e) {
    if (e.pointerType === 'touch' || e.pointerType === 'pen') focusTyping();
    else view.focus({preventScroll: true});
  });
  stage.addEventListener('mousedown', function (e) { e.preventDefault(); });
  stage.addEventListener('click', function () {
    if (document.activeElement === typing) return;
    if (document.documentElement.classList.contains('touch')) focusTyping();
  });
  // The on-screen keys press their key as the typing field would; a touch on them leaves the
  // focus (and the system keyboard) where it was.
  const touchKeys = document.getElementById('touchkeys');
  touchKeys.addEventListener('mousedown', function (e) { e.preventDefault(); });
  touchKeys.addEventListener('click', function (e) {
    const button = e.target.closest('button[data-key]');
    if (!button || page.state !== 'running') return;
    unlockAudio();
    const key = button.dataset.key;
    keyDown(key.length === 1 ? '' : key, key, 0);
    keyArrived();
  });
  document.getElementById('keyboard').addEventListener('click', focusTyping);
  // A click on the bar's controls leaves the keys where they were (with the picture); a
  // keyboard reaches them with Tab.
  document.getElementById('bar').addEventListener('mousedown', function (e) {
    if (e.target.closest('button, a')) e.preventDefault();
  });
  // The first stop of Tab: straight to the picture, past the page's heading.
  document.getElementById('skip').addEventListener('click', function (e) {
    e.preventDefault();
    view.focus({preventScroll: true});
  });

  // Full screen holds the whole page: the picture, the typing field and the on-screen keys, so
  // that the focus and the keys stay where they were. Entered from a control, the keys go to the
  // game (the typing field on a touch screen, else the picture).
  const fullscreen = document.getElementById('fullscreen');
  if (!root.requestFullscreen) fullscreen.hidden = true;
  fullscreen.addEventListener('click', function () {
    if (document.fullscreenElement) {
      document.exitFullscreen();
      return;
    }
    root.requestFullscreen().then(function () {
      if (playsKeys(document.activeElement) && document.activeElement !== document.body) return;
      if (root.classList.contains('touch')) focusTyping();
      else view.focus({preventScroll: true});
    }, function () {});
  });

  // ---- sound ----

  // Browsers allow sound only after a user gesture: the first key press or click makes the
  // audio context; before it a beep is silent (its pause is the program's, so it keeps its
  // timing). The context runs only while a tone plays: a running one costs the browser's audio
  // service processor time for as long as the page is open. Suspended, its clock stands, so a
  // tone scheduled at its current time starts when it has resumed and lasts its full length.
  let tonesPlaying = 0;
  const tones = new Set();
  // The mute control, kept per program in the page's storage where the browser allows it (a
  // refused storage leaves the choice to this visit). A muted page plays no tone, and one
  // playing stops; the program's timing is the same either way.
  const muteButton = document.getElementById('mute');
  const muteKey = page.name + '.mute';
  let muted = false;
  function setMuted(on) {
    muted = on;
    muteButton.setAttribute('aria-pressed', String(on));
    muteButton.title = on ? 'Turn the sound on' : 'Turn the sound off';
    if (!on) return;
    for (const tone of tones) {
      try {
        tone.stop();
      } catch (e) {
        // Stopped already.
      }
    }
  }
  try {
    setMuted(window.localStorage.getItem(muteKey) === '1');
  } catch (e) {
    // No storage: not muted.
  }
  muteButton.addEventListener('click', function () {
    setMuted(!muted);
    try {
      window.localStorage.setItem(muteKey, muted ? '1' : '0');
    } catch (e) {
      // Kept for this visit only.
    }
  });
  // The same program muted in another tab.
  window.addEventListener('storage', function (e) {
    if (e.key === muteKey && e.newValue !== null) setMuted(e.newValue === '1');
  });
  function unlockAudio() {
    if (audio) return;
    try {
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return;
      audio = new Context();
      // Started within the gesture, which allows it from now on; then idle until a tone.
      audio.resume().then(idleAudio, function () {});
    } catch (e) {
      audio = null;
    }
  }
  function idleAudio() {
    if (audio && tonesPlaying === 0 && audio.state === 'running') audio.suspend();
  }
  document.addEventListener('pointerdown', function (e) {
    if (e.isTrusted) unlockAudio();
  });
  page.tone = function (frequency, seconds) {
    if (muted || !audio || audio.state === 'closed') return;
    if (audio.state !== 'running') audio.resume().catch(function () {});
    const oscillator = audio.createOscillator();
    oscillator.type = 'square';
    oscillator.frequency.value = frequency;
    const gain = audio.createGain();
    gain.gain.value = 0.1;
    oscillator.connect(gain);
    gain.connect(audio.destination);
    ++tonesPlaying;
    tones.add(oscillator);
    oscillator.onended = function () {
      --tonesPlaying;
      tones.delete(oscillator);
      oscillator.disconnect();
      gain.disconnect();
      idleAudio();
    };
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

  // The program's code, fetched here rather than by the module so that the page can show how
  // much of it has come: the bytes of the total the server names, or (a compressed answer,
  // whose length is not the bytes read) the bytes alone. It compiles as it arrives.
  const progress = document.getElementById('loading');
  const loaded = document.getElementById('loaded');
  const kB = (bytes) => Math.round(bytes / 1000).toLocaleString('en');
  function showLoaded(bytes, total) {
    if (total > 0) {
      progress.max = total;
      progress.value = Math.min(bytes, total);
      loaded.textContent = `${kB(bytes)} of ${kB(total)} kB`;
    } else {
      loaded.textContent = `${kB(bytes)} kB`;
    }
  }
  const codeFile = document.currentScript ?
                       document.currentScript.src.replace(/\.js([?#].*)?$/, '.wasm') :
                       page.name + '.wasm';
  async function loadCode(imports) {
    const response = await fetch(codeFile, {credentials: 'same-origin'});
    if (!response.ok) throw new Error(`${codeFile}: the server answered ${response.status}`);
    const encoding = response.headers.get('Content-Encoding');
    const total = !encoding || encoding === 'identity' ?
                      Number(response.headers.get('Content-Length')) || 0 : 0;
    // A browser without streams: the whole file, then compiled.
    if (!response.body || !window.TransformStream)
      return WebAssembly.instantiate(await response.arrayBuffer(), imports);
    let bytes = 0, shownAt = -Infinity;
    const counted = new TransformStream({
      transform(chunk, out) {
        bytes += chunk.byteLength;
        // A few times a second: each change is a layout.
        if (performance.now() - shownAt > 100) {
          shownAt = performance.now();
          showLoaded(bytes, total);
        }
        out.enqueue(chunk);
      },
      flush() {
        showLoaded(bytes, total);
      },
    });
    const code = new Response(response.body.pipeThrough(counted),
                              {headers: {'Content-Type': 'application/wasm'}});
    if (WebAssembly.instantiateStreaming) return WebAssembly.instantiateStreaming(code, imports);
    return WebAssembly.instantiate(await code.arrayBuffer(), imports);
  }
  Module['instantiateWasm'] = function (imports, receive) {
    loadCode(imports).then((result) => receive(result.instance, result.module), (failed) => {
      console.error(`${page.name}'s code did not load: ${failed.message || failed}`);
      Module['onAbort'](failed.message || String(failed));
    });
    return {};
  };

  // The program's standard error (its error report) is an error in the console.
  Module['printErr'] = function (text) {
    console.error(text);
  };
  // main() hands the program to the runner; the first run starts once it has returned.
  Module['postRun'] = [start];
  Module['onAbort'] = function (what) {
    if (page.state === 'loading') pcPageNotice('missing');
    setState('error');
    status.textContent = page.name + ' stopped: ' + what;
    restart.hidden = true;
  };
  arrange();
  return page;
})();
