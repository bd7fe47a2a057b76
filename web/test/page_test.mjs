// The page in headless Chromium, case by case, against the native command on the same arguments:
// the console text, the exit status and every file written must be the same, byte for byte.
//
//   node web/test/page_test.mjs [PAGE] [BRELKOM] [SCREENSHOTS]
//
// PAGE defaults to build-web/brelkom.html, BRELKOM (the native command) to build/brelkom and
// SCREENSHOTS, where a picture of each state goes, to build-web/screenshots. Each case opens the
// page from file:// in a tab of its own, gives it files through the page's file input (one case
// through a drop) and downloads what it offers. No request may leave the page.
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {launchBrowser, openPage} from './browser.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const pageFile = path.resolve(process.argv[2] || path.join(root, 'build-web', 'brelkom.html'));
const brelkom = path.resolve(process.argv[3] || path.join(root, 'build', 'brelkom'));
const screenshots = path.resolve(process.argv[4] || path.join(root, 'build-web', 'screenshots'));
const kPageBudget = 400 * 1000;  // bytes
const kTimeout = 30000;          // ms, for one run in the page: a hung page fails rather than waits

// ---- fixtures, built by the project's one builder of nanoreseau files

function nanoreseau(fileType, mode, data, endOffset) {
  const program =
      'import sys; sys.path.insert(0, sys.argv[1]); from nanoreseau import nanoreseau_file; ' +
      'end = int(sys.argv[4]) if len(sys.argv) > 4 else None; ' +
      'sys.stdout.buffer.write(nanoreseau_file(int(sys.argv[2]), int(sys.argv[3]), ' +
      'sys.stdin.buffer.read(), end))';
  const argv = ['-c', program, path.join(root, 'scripts'), String(fileType), String(mode)];
  if (endOffset !== undefined) argv.push(String(endOffset));
  const result = spawnSync('python3', argv, {input: data});
  if (result.status !== 0) throw new Error(`nanoreseau.py: ${result.stderr}`);
  return result.stdout;
}

const basic = (text) => Buffer.from(text.replace(/\n/g, '\r\n'), 'latin1');
const machineCode = Buffer.from(Array.from({length: 700}, (_, i) => (i * 7 + 3) & 0xff));

const fixtures = {
  'bonjour.bas': nanoreseau(0, 255, basic('10 PRINT "BONJOUR"\n20 GOTO 10\n')),
  'loader.bas': nanoreseau(0, 255, basic('10 CLEAR ,&H7FFF\n20 LOADM"JEU",,R\n')),
  'jeu.bin': nanoreseau(2, 0, machineCode),
  'musique.bin': nanoreseau(2, 0, machineCode.subarray(0, 300)),
  // the header says 1,000 bytes of data; 300 follow it
  'coupe.bas': nanoreseau(0, 255, basic('10 REM '.padEnd(300, 'X')), 128 + 1000),
  'notes.txt': Buffer.from('Ceci est un texte, pas un fichier nanoreseau.\n'),
};
// a name longer than the 12 characters the command takes, as downloads often get
fixtures['programme (1).bas'] = fixtures['bonjour.bas'];
fixtures['prog.bas'] = fixtures['bonjour.bas'];

// ---- the native command

// Runs brelkom with `argumentList` in a new directory holding `files`: its console, its status
// and the files it left that were not there before.
function runNative(argumentList, files) {
  const directory = fs.mkdtempSync(path.join(os.tmpdir(), 'brelkom-native-'));
  for (const [name, bytes] of Object.entries(files)) {
    fs.writeFileSync(path.join(directory, name), bytes);
  }
  const result = spawnSync(brelkom, argumentList, {cwd: directory});
  const written = {};
  for (const name of fs.readdirSync(directory)) {
    if (!(name in files)) written[name] = fs.readFileSync(path.join(directory, name));
  }
  fs.rmSync(directory, {recursive: true});
  return {console: result.stdout.toString('utf8'), status: result.status, files: written};
}

const nativeHas = (option) => runNative(['--help'], {}).console.includes(option);

// The images the listing and sound cases read: the native command's, one of them damaged.
function images() {
  const cassette = runNative(['--cassette', 'JEU.K5', 'loader.bas', 'jeu.bin'], {
                     'loader.bas': fixtures['loader.bas'],
                     'jeu.bin': fixtures['jeu.bin']
                   }).files['JEU.K5'];
  const damaged = Buffer.from(cassette);
  // one byte of the machine code's data, changed: its block's checksum no longer matches
  const at = damaged.indexOf(machineCode.subarray(400, 416));
  if (at < 0) throw new Error('the machine code is not in the image as it is');
  damaged[at + 5] ^= 0xff;
  return {'JEU.K5': cassette, 'ABIME.K7': damaged};
}

// ---- comparing

// What differs between the native run and the page's, as sentences; none when they agree.
function differences(expected, actual) {
  const found = [];
  if (actual.console !== expected.console) {
    const lines = [expected.console.split('\n'), actual.console.split('\n')];
    const line = lines[0].findIndex((text, i) => text !== lines[1][i]);
    found.push(
        `console line ${line + 1}: expected ${JSON.stringify(lines[0][line])}, ` +
        `the page says ${JSON.stringify(lines[1][line])}`);
  }
  if (actual.status !== expected.status) {
    found.push(`status: expected ${expected.status}, the page says ${actual.status}`);
  }
  const names = [Object.keys(expected.files).sort(), Object.keys(actual.files).sort()];
  if (names[0].join('/') !== names[1].join('/')) {
    found.push(`files written: expected [${names[0]}], the page gives [${names[1]}]`);
  }
  for (const name of names[0].filter((file) => file in actual.files)) {
    const [want, got] = [expected.files[name], actual.files[name]];
    if (!want.equals(got)) {
      let at = 0;
      while (at < want.length && want[at] === got[at]) at++;
      found.push(
          `${name}: ${got.length} bytes against ${want.length}, first difference at byte ${at}`);
    }
  }
  return found;
}

// ---- the page

const runs = (page, counter) =>
    page.$eval('body', (body, key) => Number(body.dataset[key] || 0), counter);

// Does `action`, then waits until the page has shown the result of one more run.
async function afterRun(page, action, counter = 'runs') {
  const before = await runs(page, counter);
  await action();
  await page.waitForFunction(
      (key, count) => Number(document.body.dataset[key] || 0) > count, {timeout: kTimeout}, counter,
      before);
}

async function pick(page, directory, names) {
  const input = await page.$('#pick');
  await afterRun(page, () => input.uploadFile(...names.map((name) => path.join(directory, name))));
}

// Drops files on the drop zone as a user's drag from a file manager does.
async function drop(page, files) {
  await afterRun(page, () => page.evaluate((dropped) => {
    const transfer = new DataTransfer();
    for (const [name, base64] of dropped) {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      transfer.items.add(new File([bytes], name));
    }
    const zone = document.getElementById('drop');
    zone.dispatchEvent(
        new DragEvent('dragover', {dataTransfer: transfer, bubbles: true, cancelable: true}));
    zone.dispatchEvent(
        new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
  }, files.map(([name, bytes]) => [name, bytes.toString('base64')])));
}

// Clicks a download link and gives the file's name and bytes, as the browser saved them.
async function download(page, downloads, selector) {
  const name = await page.$eval(selector, (link) => link.download);
  const done = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no download of ${name}`)), kTimeout);
    page.downloadSession.on('Browser.downloadProgress', (event) => {
      if (event.state === 'completed') {
        clearTimeout(timer);
        resolve();
      } else if (event.state === 'canceled') {
        reject(new Error(`the download of ${name} was canceled`));
      }
    });
  });
  await page.click(selector);
  await done;
  const saved = path.join(downloads, name);
  const bytes = fs.readFileSync(saved);
  fs.rmSync(saved);
  return [name, bytes];
}

// What the page shows of its last run: the console, the status and the image it offers.
async function shownRun(page, downloads, prefix = '') {
  const id = (name) => `#${prefix}${name}`;
  const shown = await page.evaluate(
      (consoleId, statusId) => ({
        console: document.querySelector(consoleId).textContent,
        status: Number(document.querySelector(statusId).dataset.status),
      }),
      id('console'), id('status'));
  shown.files = {};
  const link = prefix ? '#sound-download' : '#download';
  const offered =
      await page.$eval(prefix ? '#sound' : '#download-row', (element) => !element.hidden);
  if (offered) {
    const [name, bytes] = await download(page, downloads, link);
    shown.files[name] = bytes;
  }
  return shown;
}

// The listing table as rows: [name, type, mode, bytes, blocks] for a file, ['damage', offset]
// for a damage; and the files the page marked as damaged.
const shownListing = (page) => page.evaluate(
    () => ({
      rows: Array.from(
          document.querySelectorAll('#listing-body tr'),
          (row) =>
              (row.classList.contains('damage') ?
                   ['damage', row.dataset.offset] :
                   Array.from(row.cells, (cell) => cell.textContent))),
      damaged: Array.from(
          document.querySelectorAll('#listing-body tr.damaged'), (row) => row.cells[0].textContent),
    }));

// The same table, from the command's own lines.
function listingOf(consoleText, imageName) {
  const rows = [];
  const damaged = [];
  for (const line of consoleText.split('\n')) {
    const file =
        /^(.+): (.+), mode (ASCII|Binaire), (\d+) octets en (\d+) blocs de donnees$/.exec(line);
    const damage =
        new RegExp(
            `^erreur: ${
                imageName.replace('.', '\\.')}, octet (\\d+), (fichier (.+)|hors fichier): .+\\.$`)
            .exec(line);
    if (file) rows.push(file.slice(1));
    if (damage) {
      rows.push(['damage', damage[1]]);
      if (damage[3]) damaged.push(damage[3]);
    }
  }
  return {rows, damaged: [...new Set(damaged)]};
}

// ---- the cases

const keyPress = async (page, selector, ...keys) => {
  await page.focus(selector);
  for (const key of keys.slice(0, -1)) await page.keyboard.down(key);
  await page.keyboard.press(keys.at(-1));
  for (const key of keys.slice(0, -1).reverse()) await page.keyboard.up(key);
};

// Each case: the native command's arguments, the files in its directory, and what the page is
// given and done to.
const cases = [
  {
    id: 'one-program',
    title: 'one program gives NAME.K5',
    native: ['bonjour.bas'],
    inputs: ['bonjour.bas'],
    inPage: (page, directory) => pick(page, directory, ['bonjour.bas']),
  },
  {
    id: 'one-program-dropped',
    title: 'one program, dropped on the page',
    native: ['bonjour.bas'],
    inputs: ['bonjour.bas'],
    inPage: (page) => drop(page, [['bonjour.bas', fixtures['bonjour.bas']]]),
  },
  {
    id: 'cassette-reordered',
    title: 'a loader and a part on one cassette, reordered with the keyboard and renamed',
    native: ['--cassette', 'JEU.K5', 'loader.bas', 'jeu.bin'],
    inputs: ['jeu.bin', 'loader.bas'],
    inPage: async (page, directory) => {
      await pick(page, directory, ['jeu.bin', 'loader.bas']);
      await afterRun(
          page, () => keyPress(page, '#input-list li[data-name="loader.bas"]', 'Alt', 'ArrowUp'));
      await page.$eval('#cassette-name', (input) => {
        input.value = '';
      });
      await afterRun(page, async () => {
        await page.type('#cassette-name', 'JEU.K5');
        await page.keyboard.press('Enter');
        await page.keyboard.press('Tab');
      });
    },
  },
  {
    id: 'cassette-buttons',
    title: 'three files on one cassette, reordered with the buttons',
    native: ['--cassette', 'CASSETTE.K5', 'loader.bas', 'jeu.bin', 'musique.bin'],
    inputs: ['musique.bin', 'loader.bas', 'jeu.bin'],
    inPage: async (page, directory) => {
      await pick(page, directory, ['musique.bin', 'loader.bas', 'jeu.bin']);
      await afterRun(page, () => page.click('button[aria-label="Descendre musique.bin"]'));
      await afterRun(page, () => page.click('button[aria-label="Descendre musique.bin"]'));
    },
  },
  {
    id: 'renamed',
    title: 'a name too long for the command, changed in the page',
    native: ['prog.bas'],
    inputs: ['prog.bas'],
    inPage: async (page, directory) => {
      await pick(page, directory, ['programme (1).bas']);
      await afterRun(page, async () => {
        await page.$eval('#input-list input.name', (input) => {
          input.value = '';
        });
        await page.type('#input-list input.name', 'prog.bas');
        await page.keyboard.press('Enter');
      });
    },
  },
  {
    id: 'truncated',
    title: 'a truncated file: the warning, status 0',
    native: ['coupe.bas'],
    inputs: ['coupe.bas'],
    inPage: (page, directory) => pick(page, directory, ['coupe.bas']),
    expect: {status: 0, warning: true},
  },
  {
    id: 'not-nanoreseau',
    title: 'a file that is not nanoreseau: the error, status 1, no download',
    native: ['notes.txt'],
    inputs: ['notes.txt'],
    inPage: (page, directory) => pick(page, directory, ['notes.txt']),
    expect: {status: 1, noDownload: true},
  },
  {
    id: 'listing-sound',
    title: 'the listing of a sound image',
    native: ['--list', 'JEU.K5'],
    inputs: ['JEU.K5'],
    inPage: (page, directory) => pick(page, directory, ['JEU.K5']),
    listing: true,
    expect: {status: 0},
  },
  {
    id: 'listing-damaged',
    title: 'the listing of a damaged image, its damage highlighted',
    native: ['--list', 'ABIME.K7'],
    inputs: ['ABIME.K7'],
    inPage: (page, directory) => pick(page, directory, ['ABIME.K7']),
    listing: true,
    expect: {status: 1, damaged: ['JEU.BIN']},
  },
  {
    id: 'sound',
    title: 'the WAV of an image equals --wav\'s',
    needs: '--wav',
    native: ['--wav', 'JEU.WAV', 'JEU.K5'],
    inputs: ['JEU.K5'],
    inPage: async (page, directory) => {
      await pick(page, directory, ['JEU.K5']);
      await afterRun(page, () => page.click('#make-sound'), 'soundRuns');
      await page.waitForFunction(
          () => !document.getElementById('sound').hidden &&
              document.getElementById('duration').textContent !== '…',
          {timeout: kTimeout});
    },
    sound: true,
    expect: {status: 0},
  },
];

// ---- running them

const results = [];
const report = (outcome, title, detail = '') => {
  results.push(outcome);
  console.log(`${outcome} - ${title}${detail ? `: ${detail}` : ''}`);
};

async function runCase(browser, testCase, directory, allFiles, requestLog) {
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'brelkom-downloads-'));
  const {page, requests, errors} = await openPage(browser, pageFile, downloads);
  requestLog.push(requests);
  try {
    await page.setViewport({width: 1000, height: 800});
    await testCase.inPage(page, directory, testCase.inputs);
    const shown = await shownRun(page, downloads, testCase.sound ? 'sound-' : '');
    await page.screenshot({path: path.join(screenshots, `${testCase.id}.png`), fullPage: true});
    const native = runNative(
        testCase.native, Object.fromEntries(testCase.inputs.map((name) => [name, allFiles[name]])));
    const found = differences(native, shown);
    const expect = testCase.expect || {status: 0};
    if (native.status !== expect.status) {
      found.push(`the native command gave status ${native.status}`);
    }
    if (expect.warning &&
        !/<span class="line-warning">attention:/.test(
            await page.$eval('#console', (e) => e.innerHTML))) {
      found.push('the warning is not marked');
    }
    if (expect.noDownload && Object.keys(shown.files).length > 0) {
      found.push('a download is offered');
    }
    if (expect.status === 1 &&
        !(await page.$eval('#status', (e) => e.classList.contains('failure')))) {
      found.push('the failure does not stand out');
    }
    if (testCase.listing) {
      const table = await shownListing(page);
      const wanted = listingOf(native.console, testCase.native[1]);
      if (JSON.stringify(table.rows) !== JSON.stringify(wanted.rows)) {
        found.push(`table ${JSON.stringify(table.rows)}, the command's lines say ${
            JSON.stringify(wanted.rows)}`);
      }
      if (JSON.stringify(table.damaged) !== JSON.stringify(expect.damaged || [])) {
        found.push(`files marked damaged: ${table.damaged}`);
      }
    }
    if (errors.length > 0) found.push(`page errors: ${errors.join('; ')}`);
    return {native, shown, found};
  } finally {
    await page.close();
    fs.rmSync(downloads, {recursive: true, force: true});
  }
}

async function main() {
  for (const file of [pageFile, brelkom]) {
    if (!fs.existsSync(file)) {
      console.error(`${file} is missing: build the page and the command first`);
      process.exit(2);
    }
  }
  fs.mkdirSync(screenshots, {recursive: true});
  const directory = fs.mkdtempSync(path.join(os.tmpdir(), 'brelkom-fixtures-'));
  const allFiles = {...fixtures, ...images()};
  for (const [name, bytes] of Object.entries(allFiles)) {
    fs.writeFileSync(path.join(directory, name), bytes);
  }
  const browser = await launchBrowser();
  const requestLog = [];
  try {
    let control = null;
    for (const testCase of cases) {
      if (testCase.needs && !nativeHas(testCase.needs)) {
        report('skip', testCase.title, `the native command has no ${testCase.needs} yet`);
        continue;
      }
      try {
        const outcome = await runCase(browser, testCase, directory, allFiles, requestLog);
        if (testCase.id === 'one-program') control = outcome;
        report(
            outcome.found.length === 0 ? 'ok' : 'not ok', testCase.title, outcome.found.join('; '));
      } catch (error) {
        report('not ok', testCase.title, error.stack);
      }
    }

    // the control: the comparison above must see one byte changed in the expected image
    if (control) {
      const altered = {...control.native, files: {...control.native.files}};
      const [name, bytes] = Object.entries(altered.files)[0];
      altered.files[name] = Buffer.from(bytes);
      altered.files[name][altered.files[name].length >> 1] ^= 0x01;
      const seen = differences(altered, control.shown);
      report(
          seen.length === 1 ? 'ok' : 'not ok',
          'control: one byte changed in the expected image is seen',
          seen.length === 1 ? seen[0] : `${seen.length} differences`);
    } else {
      report(
          'not ok', 'control: one byte changed in the expected image is seen', 'no run to alter');
    }

    // a state of its own: an image and a nanoreseau file at once, and the page on a phone
    const {page, requests} = await openPage(browser, pageFile);
    requestLog.push(requests);
    await page.setViewport({width: 1000, height: 800});
    const input = await page.$('#pick');
    await input.uploadFile(path.join(directory, 'JEU.K5'), path.join(directory, 'bonjour.bas'));
    await page.waitForSelector('#page-error:not([hidden])', {timeout: kTimeout})
        .then(() => report('ok', 'an image with another file: the page says why it takes neither'))
        .catch(
            () => report(
                'not ok', 'an image with another file: the page says why it takes neither',
                'no error shown'));
    await page.screenshot(
        {path: path.join(screenshots, 'image-with-another-file.png'), fullPage: true});
    // the keyboard reaches the file input first, and its button shows it
    await page.reload({waitUntil: 'load'});
    await page.keyboard.press('Tab');
    const focused = await page.evaluate(() => document.activeElement.id);
    report(focused === 'pick' ? 'ok' : 'not ok', 'the first Tab reaches the file input', focused);
    await page.screenshot({path: path.join(screenshots, 'keyboard-focus.png')});
    await page.setViewport({width: 390, height: 844, isMobile: true});
    await page.reload({waitUntil: 'load'});
    await page.screenshot({path: path.join(screenshots, 'phone-empty.png'), fullPage: true});
    await pick(page, directory, ['ABIME.K7']);
    const fits =
        await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth);
    report(fits ? 'ok' : 'not ok', 'on a phone, the page is no wider than the screen');
    await page.screenshot(
        {path: path.join(screenshots, 'phone-listing-damaged.png'), fullPage: true});
    await page.close();
  } finally {
    await browser.close();
    fs.rmSync(directory, {recursive: true, force: true});
  }

  const foreign = requestLog.flatMap((requests) => requests.foreign);
  report(foreign.length === 0 ? 'ok' : 'not ok', 'no request leaves the page', foreign.join(', '));
  const size = fs.statSync(pageFile).size;
  report(
      size <= kPageBudget ? 'ok' : 'not ok', `the page is at most ${kPageBudget} bytes`,
      `${size} bytes`);

  const failed = results.filter((outcome) => outcome === 'not ok').length;
  const skipped = results.filter((outcome) => outcome === 'skip').length;
  console.log(
      `${results.length - failed - skipped} passed, ${failed} failed, ${skipped} skipped; ` +
      `screenshots in ${screenshots}`);
  process.exit(failed === 0 ? 0 : 1);
}

await main();
