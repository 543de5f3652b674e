// The web game played in a real browser: Chromium (headless, SwiftShader's
// WebGL 2) through puppeteer-core, as a phone held upright (360x640 CSS
// pixels at a device pixel ratio of 3, touch). What happens in the game is
// read from its console lines ("[rodeoflip] {json}", app/main_web.cpp).
//
// usage: node browser-test.mjs URL OUT_DIR
//   env RF_CHROMIUM (default /usr/bin/chromium), RF_PUPPETEER (the
//   puppeteer-core folder), RF_WEB_FPS_SECONDS (how long the frame rate is
//   measured; 0 skips it)
// Prints each step, a JSON line of measurements, and exits non-zero at the
// first step that fails. Screenshots go to OUT_DIR.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

const [url, outDir] = process.argv.slice(2);
if (!url || !outDir) {
  console.error('usage: node browser-test.mjs URL OUT_DIR');
  process.exit(2);
}
const puppeteerDir = process.env.RF_PUPPETEER;
const {default: puppeteer} = await import(path.join(puppeteerDir, 'lib/esm/puppeteer/puppeteer-core.js'));
fs.mkdirSync(outDir, {recursive: true});

const phone = {width: 360, height: 640, deviceScaleFactor: 3, isMobile: true, hasTouch: true};
// Where the game's controls sit, as fractions of the screen (x from the
// left, y from the top); they follow the HUD's layout.
const at = {
  privacyAgree: [0.5, 0.582],
  startButton: [0.5, 0.78],   // TAP, and AGAIN after a defeat, in the same place
  middle: [0.5, 0.5],
  mapButton: [0.5, 0.0625],
  nextButton: [0.5, 0.651],       // NEXT on the results panel
  playWithoutSaving: [0.5, 0.75], // on the in-use screen of a second tab
  quit: [0.5, 0.859],             // and its QUIT
};

// ---- the game's lines ------------------------------------------------------

const lines = [];
let waiters = [];
function onLine(entry) {
  lines.push(entry);
  waiters = waiters.filter(w => {
    if (!w.test(entry)) return true;
    clearTimeout(w.timer);
    w.resolve(entry);
    return false;
  });
}
// Resolves with the first line (from now on, or already seen since `from`)
// that passes `test`; rejects after `seconds`.
function waitFor(what, test, seconds = 20, from = lines.length) {
  const seen = lines.slice(from).find(test);
  if (seen) return Promise.resolve(seen);
  return new Promise((resolve, reject) => {
    const w = {test, resolve};
    w.timer = setTimeout(() => {
      waiters = waiters.filter(x => x !== w);
      reject(new Error(`no ${what} within ${seconds} s`));
    }, seconds * 1000);
    waiters.push(w);
  });
}
const kind = k => e => e.kind === k;
const stateIs = (...names) => e => e.kind === 'state' && names.includes(e.name);
const sleep = ms => new Promise(r => setTimeout(r, ms));
// Deadlines that catch a game that stopped, never a measure of speed: a
// software-rendered browser on a busy machine may run at a few frames a second.
const patience = Number(process.env.RF_WEB_PATIENCE || 6);

// ---- pictures ----------------------------------------------------------------

// Decodes an 8-bit RGB or RGBA PNG (what the browser's screenshots are).
function decodePng(buf) {
  let pos = 8, width = 0, height = 0, channels = 0;
  const idat = [];
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos);
    const type = buf.toString('ascii', pos + 4, pos + 8);
    const data = buf.subarray(pos + 8, pos + 8 + len);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8 || (data[9] !== 2 && data[9] !== 6)) throw new Error('unexpected PNG format');
      channels = data[9] === 6 ? 4 : 3;
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    pos += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const px = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? px[y * stride + x - channels] : 0;
      const b = y > 0 ? px[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? px[(y - 1) * stride + x - channels] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      px[y * stride + x] = v & 255;
    }
  }
  return {width, height, channels, px};
}

// Distinct colours (quantised) and the share of the commonest: a blank or
// one-colour frame has a handful of colours, a drawn scene hundreds.
function pictureStats(png) {
  const {width, height, channels, px} = decodePng(png);
  const counts = new Map();
  for (let y = 0; y < height; y += 4)
    for (let x = 0; x < width; x += 4) {
      const i = (y * width + x) * channels;
      const key = ((px[i] >> 3) << 10) | ((px[i + 1] >> 3) << 5) | (px[i + 2] >> 3);
      counts.set(key, (counts.get(key) || 0) + 1);
    }
  const total = [...counts.values()].reduce((s, v) => s + v, 0);
  return {width, height, colours: counts.size, commonest: Math.max(...counts.values()) / total};
}

// ---- the run ------------------------------------------------------------------

const results = {};
let step = 0;
function say(text) { console.log(`[${++step}] ${text}`); }

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'rodeoflip-browser-'));
// One profile for the whole run: IndexedDB outlives a reload and a restart.
const launch = () => puppeteer.launch({
  executablePath: process.env.RF_CHROMIUM || '/usr/bin/chromium',
  headless: true,
  userDataDir: profile,
  args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
         '--autoplay-policy=user-gesture-required', '--disable-background-timer-throttling',
         '--disable-renderer-backgrounding', '--disable-backgrounding-occluded-windows'],
});
let browser = await launch();
let failed = null;
let page = null;
try {
  page = await browser.newPage();
  const attach = p => {
    p.on('console', m => {
      const text = m.text();
      if (!text.startsWith('[rodeoflip] ')) return;
      try { onLine(JSON.parse(text.slice(12))); } catch { /* not one of ours */ }
    });
    p.on('pageerror', e => onLine({kind: 'pageerror', text: e.message}));
  };
  attach(page);
  await page.emulate({viewport: phone, userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel) Mobile'});
  const px = ([fx, fy]) => [Math.round(fx * phone.width), Math.round(fy * phone.height)];
  // The game's frames so far (the page counts them): touches last a number
  // of the game's frames, whatever the frame rate of this machine.
  const frames = () => page.evaluate(() => Module.rfFrames || 0);
  const waitFrames = async n => {
    const until = (await frames()) + n;
    while ((await frames()) < until) await sleep(15);
  };
  const tap = async where => {
    const [x, y] = px(where);
    await page.touchscreen.touchStart(x, y);
    await waitFrames(8);  // about 130 ms of game time, a finger's tap
    await page.touchscreen.touchEnd();
    await waitFrames(2);
  };
  // Taps until `test` passes on a line, as a player taps again when a
  // control has not come alive yet (they fade in); a few tries at most.
  const tapUntil = async (what, where, test, tries = 8) => {
    const from = lines.length;
    for (let i = 0; i < tries; ++i) {
      await tap(where);
      for (let f = 0; f < 60; f += 5) {
        const seen = lines.slice(from).find(test);
        if (seen) return seen;
        await waitFrames(5);
      }
    }
    return waitFor(what, test, patience * 10, from);
  };
  const hold = async (where, gameFrames) => {
    const [x, y] = px(where);
    await page.touchscreen.touchStart(x, y);
    await waitFrames(gameFrames);
    await page.touchscreen.touchEnd();
  };
  const shot = async name => {
    const file = path.join(outDir, name);
    const png = await page.screenshot({path: file, type: 'png'});
    return {file, ...pictureStats(Buffer.from(png))};
  };

  say('launch: the page loads and draws its first frame');
  await page.goto(url + '?clock=fixed', {waitUntil: 'load'});
  const ready = await waitFor('first frame', kind('ready'), patience * 60);
  if (ready.width !== phone.width * phone.deviceScaleFactor || ready.height !== phone.height * phone.deviceScaleFactor)
    throw new Error(`canvas is ${ready.width}x${ready.height}, not the screen at its pixel ratio`);
  const first = await waitFor('time to first frame', kind('firstFrame'), patience * 10);
  results.firstFrameMs = first.ms;
  await waitFor('level scene', e => e.kind === 'scene' && e.name.startsWith('level_'), patience * 30, 0);
  // A new player is asked about privacy first: the dialog pauses the game.
  await waitFor('privacy dialog', e => e.kind === 'timeScale' && e.to === 0, patience * 30, 0);
  await waitFrames(90);  // its fade-in done
  const firstShot = await shot('first-scene.png');
  if (firstShot.colours < 50 || firstShot.commonest > 0.8)
    throw new Error(`the first scene looks blank (${firstShot.colours} colours)`);
  say(`first scene drawn: ${firstShot.width}x${firstShot.height}, ${firstShot.colours} colours`);

  say('tap: agree to the privacy dialog, the game resumes');
  let mark = lines.length;
  await tapUntil('game running', at.privacyAgree, e => e.kind === 'timeScale' && e.to > 0);

  say('tap: the start control launches the rider');
  await waitFrames(30);
  mark = lines.length;
  await tapUntil('flight', at.startButton, stateIs('flying'));

  say('hold: the rider spins and a flip is counted');
  mark = lines.length;
  const [hx, hy] = px(at.middle);
  await page.touchscreen.touchStart(hx, hy);
  let flip;
  try {
    flip = await waitFor('counted flip', kind('flip'), patience * 10, mark);
  } finally {
    await page.touchscreen.touchEnd();
  }
  results.flipCount = flip.count;
  const flightShot = await shot('level-flight.png');
  if (flightShot.colours < 50) throw new Error('the level in flight looks blank');

  say('death: spinning into the ground loses the attempt');
  mark = lines.length;
  let defeat = null;
  for (let i = 0; i < 12 && !defeat; ++i) {
    await hold(at.middle, 40);
    await waitFrames(5);
    defeat = lines.slice(mark).find(stateIs('dead', 'falling', 'onHorse', 'finished'));
  }
  defeat = defeat || await waitFor('defeat', stateIs('dead', 'falling', 'onHorse', 'finished'), patience * 20, mark);
  if (defeat.name !== 'dead' && defeat.name !== 'falling') throw new Error(`the attempt ended ${defeat.name}, not lost`);
  results.defeat = defeat.name;

  say('restart: AGAIN starts the level over');
  await waitFrames(240);  // the AGAIN control comes after the defeat's pause
  mark = lines.length;
  await tapUntil('restart', at.startButton, kind('restart'));

  if (Number(process.env.RF_WEB_FPS_SECONDS ?? 5) > 0) {
    say('frame rate at 1080x1920');
    const seconds = Number(process.env.RF_WEB_FPS_SECONDS ?? 5);
    const frameMs = () => page.evaluate(() => Module.rfFrameMs || 0);
    const f0 = await frames(), m0 = await frameMs(), t0 = Date.now();
    await sleep(seconds * 1000);
    const drawn = (await frames()) - f0;
    results.fps = Math.round(drawn / ((Date.now() - t0) / 1000) * 10) / 10;
    results.gameMsPerFrame = Math.round(((await frameMs()) - m0) / Math.max(drawn, 1) * 10) / 10;
    // The browser draws on the CPU here: the frame rate follows how busy
    // the machine was, so the reading carries the load it was taken under.
    results.fpsLoadAverage = Math.round(os.loadavg()[0] * 10) / 10;
    results.fpsCores = os.cpus().length;
  }

  say('win: one flip and the horse: the medal pays coins');
  await waitFrames(30);
  mark = lines.length;
  const flying = await tapUntil('second flight', at.startButton, stateIs('flying'));
  // One flip on the first bounce, then the rider is let go: it rights
  // itself and the bounces after it carry it to the horse.
  const [wx, wy] = px(at.middle);
  await page.touchscreen.touchStart(wx, wy);
  try {
    await waitFor('a flip of the winning attempt', kind('flip'), patience * 20, mark);
  } finally {
    await page.touchscreen.touchEnd();
  }
  const won = await waitFor('the attempt\'s end', stateIs('dead', 'falling', 'onHorse', 'finished'), patience * 30, mark);
  if (won.name !== 'onHorse' && won.name !== 'finished') throw new Error(`the scheduled attempt ended ${won.name}`);
  const paid = await waitFor('coins paid', e => e.kind === 'coinsNow' && e.coins > 0, patience * 30, mark);
  results.coinsWon = paid.coins;
  await waitFrames(120);  // every medal's coins paid

  say('next: NEXT opens level 2 and the store reaches IndexedDB by itself');
  mark = lines.length;
  await tapUntil('level 2', at.nextButton, e => e.kind === 'scene' && e.name === 'level_02');
  // The page writes the store back after every frame that committed: wait
  // for that (no sync asked for here), as a player who reloads a moment later.
  await waitFor('store saved after NEXT', kind('saved'), patience * 10, mark);
  await waitFrames(30);
  while (await page.evaluate(() => !!Module.rfSyncing)) await waitFrames(2);

  say('reload: the level reached, the coins and the privacy answer are kept');
  const coinsBefore = lines.filter(kind('coinsNow')).pop();
  mark = lines.length;
  await page.reload({waitUntil: 'load'});
  const heldAgain = await waitFor('the reloaded tab\'s claim on the save', kind('dataDir'), patience * 60, mark);
  if (heldAgain.state !== 'held') throw new Error('the reloaded page found its own save in use');
  await waitFor('first frame after reload', kind('ready'), patience * 60, mark);
  const levelAfter = await waitFor('a level after reload', e => e.kind === 'scene' && e.name.startsWith('level_'),
                                   patience * 30, mark);
  if (levelAfter.name !== 'level_02') throw new Error(`the reload went back to ${levelAfter.name}, not level_02`);
  results.levelAfterReload = levelAfter.name;
  const coinsAfter = await waitFor('coins after reload', kind('coinsNow'), patience * 30, mark);
  if (coinsAfter.coins !== coinsBefore.coins)
    throw new Error(`coins were ${coinsBefore.coins}, ${coinsAfter.coins} after the reload`);
  results.coinsKept = coinsAfter.coins;
  await waitFrames(30);
  const paused = lines.slice(mark).find(e => e.kind === 'timeScale' && e.to === 0);
  if (paused) throw new Error('the privacy dialog came back after the reload');

  // Another tab of the same site, its lines kept apart from the first's.
  // `withoutWebLocks`: a page without navigator.locks (as served over plain
  // http from another machine), which asks the other tabs instead.
  const openTab = async withoutWebLocks => {
    const tab = {lines: [], page: await browser.newPage()};
    tab.page.on('console', m => {
      const text = m.text();
      if (!text.startsWith('[rodeoflip] ')) return;
      try { tab.lines.push(JSON.parse(text.slice(12))); } catch { /* not one of ours */ }
    });
    tab.page.on('pageerror', e => tab.lines.push({kind: 'pageerror', text: e.message}));
    if (withoutWebLocks)
      await tab.page.evaluateOnNewDocument(() => Object.defineProperty(navigator, 'locks', {value: undefined}));
    await tab.page.emulate({viewport: phone, userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel) Mobile'});
    await tab.page.goto(url + '?clock=fixed', {waitUntil: 'load'});
    tab.until = async (what, test, seconds) => {
      const end = Date.now() + seconds * 1000;
      for (;;) {
        const seen = tab.lines.find(test);
        if (seen) return seen;
        if (Date.now() > end) throw new Error(`another tab: no ${what} within ${seconds} s`);
        await sleep(50);
      }
    };
    tab.waitFrames = async n => {
      const count = () => tab.page.evaluate(() => Module.rfFrames || 0);
      const until = (await count()) + n;
      // (after QUIT the tab draws no more frames)
      while ((await count()) < until && !tab.lines.some(kind('quit'))) await sleep(15);
    };
    // Taps `where` until `test` passes on one of the tab's lines.
    tab.tapUntil = async (what, where, test) => {
      const [x, y] = px(where);
      for (let i = 0; i < 8; ++i) {
        await tab.page.touchscreen.touchStart(x, y);
        await tab.waitFrames(8);
        await tab.page.touchscreen.touchEnd();
        await tab.waitFrames(40);
        if (tab.lines.some(test)) break;
      }
      return tab.until(what, test, patience * 30);
    };
    const claim = await tab.until('claim on the save', kind('dataDir'), patience * 60);
    if (claim.state !== 'inUse') throw new Error(`another tab says the save is ${claim.state}`);
    await tab.until('first frame', kind('ready'), patience * 60);
    await tab.waitFrames(30);
    if (tab.lines.some(e => e.kind === 'scene' && e.name.startsWith('level_')))
      throw new Error('another tab went into a level before the player chose');
    return tab;
  };

  say('second tab: the save is in use; it plays without saving and never writes');
  {
    const tab = await openTab(false);
    const inUseShot = pictureStats(Buffer.from(
        await tab.page.screenshot({path: path.join(outDir, 'second-tab-in-use.png'), type: 'png'})));
    if (inUseShot.colours < 20) throw new Error('the in-use screen looks blank');
    // PLAY WITHOUT SAVING: the first tab's progress, read and never written.
    const level = await tab.tapUntil('a level after PLAY WITHOUT SAVING', at.playWithoutSaving,
                                     e => e.kind === 'scene' && e.name.startsWith('level_'));
    if (level.name !== 'level_02') throw new Error(`the second tab plays ${level.name}, not the saved level_02`);
    await tab.page.evaluate(() => Module._rf_web_sync_now());
    await tab.waitFrames(30);
    if (tab.lines.some(kind('saved'))) throw new Error('the second tab wrote to IndexedDB');
    results.secondTab = {level: level.name, colours: inUseShot.colours};
    await tab.page.close();
  }

  say('third tab without Web Locks: the first tab answers its ask; QUIT ends it');
  {
    const tab = await openTab(true);
    await tab.tapUntil('quit', at.quit, kind('quit'));
    if (tab.lines.some(kind('saved'))) throw new Error('the third tab wrote to IndexedDB');
    await tab.page.close();
  }
  await page.bringToFront();

  say('map: the map control opens the world map');
  await waitFrames(30);
  mark = lines.length;
  await tapUntil('map scene', at.mapButton, e => e.kind === 'scene' && e.name === 'Map');
  await waitFrames(40);
  const mapShot = await shot('map.png');
  if (mapShot.colours < 50) throw new Error('the map looks blank');

  say('browser restart: the coins are still there');
  mark = lines.length;
  await page.evaluate(() => Module._rf_web_sync_now());
  await waitFor('store saved before closing', kind('saved'), patience * 10, mark);
  await browser.close();
  browser = await launch();
  page = await browser.newPage();
  attach(page);
  await page.emulate({viewport: phone, userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel) Mobile'});
  mark = lines.length;
  await page.goto(url + '?clock=fixed', {waitUntil: 'load'});
  await waitFor('first frame after the restart', kind('ready'), patience * 60, mark);
  const levelRestarted = await waitFor('a level after the restart', e => e.kind === 'scene' &&
                                       e.name.startsWith('level_'), patience * 30, mark);
  if (levelRestarted.name !== 'level_02') throw new Error(`after the browser restarted: ${levelRestarted.name}`);
  const coinsRestarted = await waitFor('coins after the restart', kind('coinsNow'), patience * 30, mark);
  if (coinsRestarted.coins !== results.coinsKept)
    throw new Error(`coins were ${results.coinsKept}, ${coinsRestarted.coins} after the browser restarted`);

  const errors = lines.filter(e => e.kind === 'error' || e.kind === 'pageerror');
  if (errors.length) throw new Error(`the game reported errors: ${JSON.stringify(errors.slice(0, 3))}`);
  say('all steps passed');
} catch (e) {
  failed = e;
  if (page) await page.screenshot({path: path.join(outDir, 'failure.png')}).catch(() => {});
} finally {
  await browser.close();
  fs.rmSync(profile, {recursive: true, force: true});
}
console.log(JSON.stringify({measurements: results}));
for (const w of waiters) clearTimeout(w.timer);
if (failed) {
  console.error(`browser test failed at step ${step}: ${failed.message}`);
  console.error('last lines of the game:\n' + lines.slice(-15).map(e => '  ' + JSON.stringify(e)).join('\n'));
  process.exit(1);
}
