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

import {unzipSync} from 'fflate';

import {launchBrowser, openPage} from './browser.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const pageFile = path.resolve(process.argv[2] || path.join(root, 'build-web', 'brelkom.html'));
const brelkom = path.resolve(process.argv[3] || path.join(root, 'build', 'brelkom'));
const screenshots = path.resolve(process.argv[4] || path.join(root, 'build-web', 'screenshots'));
const kPageBudget = 400 * 1000;  // bytes
const kTimeout = 120000;         // ms, for one run in the page: a hung page fails rather than waits

// ---- fixtures, built by the project's one builder of nanoreseau files

function nanoreseau(fileType, mode, data, endOffset) {
  const program =
      'import sys; sys.path.insert(0, sys.argv[1]); from nanoreseau import nanoreseau_file; ' +
      'end = int(sys.argv[4]) if len(sys.argv) > 4 else None; ' +
      'sys.stdout.buffer.write(nanoreseau_file(int(sys.argv[2]), int(sys.argv[3]), ' +
      'sys.stdin.buffer.read(), end))';
  const argv = ['-c', program, path.join(root, 'scripts'), String(fileType), String(mode)];
  if (endOffset !== undefined) argv.push(String(endOffset));
  const result = spawnSync('python3', argv, {input: data, maxBuffer: 1 << 26});
  if (result.status !== 0) throw new Error(`nanoreseau.py: ${result.stderr}`);
  return result.stdout;
}

const basic = (text) => Buffer.from(text.replace(/\n/g, '\r\n'), 'latin1');
const machineCode = Buffer.from(Array.from({length: 700}, (_, i) => (i * 7 + 3) & 0xff));

// a program the MO5's own SAVE"X",P wrote: protected (its first byte 0xFE), scrambled
const saveP = Buffer.from(
    'fe009f43de4cda2910f483a2f5168ef545a11a29538d3bd64c561c82a56a2cd39fa0b79d2c13331217c5adfa88' +
    '864c97636371b0e5ad53da12569c4a19c887f4f96678e051d742a6520f1a626fa988d569059e9a57c8bce5a1cd' +
    '663540365ac3c62f12142437dda252198680cfabafb7d3a02117ecef551a3d45abc65af5ba47913a79852ebc66' +
    '96462fc728c82524ab362e144ea3009d3c99d5f7a0ab87c9005dfa', 'hex');

const fixtures = {
  'cache.bas': nanoreseau(0, 0, saveP),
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
fixtures['programm.bas'] = fixtures['bonjour.bas'];
// a second file whose image is BONJOUR.K5 too
fixtures['bonjour.b2'] = fixtures['loader.bas'];

// ---- the native command

// Runs brelkom with `argumentList` in a new directory holding `files` and the empty
// `directories`: its console, its status and the files it left that were not there before, those
// in the directories by their names there.
function runNative(argumentList, files, directories = []) {
  const directory = fs.mkdtempSync(path.join(os.tmpdir(), 'brelkom-native-'));
  for (const [name, bytes] of Object.entries(files)) {
    fs.writeFileSync(path.join(directory, name), bytes);
  }
  for (const name of directories) fs.mkdirSync(path.join(directory, name));
  const result = spawnSync(brelkom, argumentList, {cwd: directory});
  const written = {};
  for (const name of fs.readdirSync(directory)) {
    if (!(name in files) && !directories.includes(name)) written[name] = fs.readFileSync(path.join(directory, name));
  }
  for (const inner of directories) {
    for (const name of fs.readdirSync(path.join(directory, inner))) {
      written[name] = fs.readFileSync(path.join(directory, inner, name));
    }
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
  // a tape mostly outside any file: 20,000 bytes after the cassette that hold no block
  const outside = Buffer.concat([cassette, Buffer.from(Array.from({length: 20000}, (_, i) => (i * 37) & 0xff))]);
  // a tape of several files, one a protected program
  const serie = runNative(['--cassette', 'SERIE.K5', 'cache.bas', 'bonjour.bas', 'jeu.bin'], fixtures).files['SERIE.K5'];
  return {'SERIE.K5': serie, 'JEU.K5': cassette, 'ABIME.K7': damaged, 'RIEN.K7': Buffer.from('pas de bloc ici\n'), 'HORS.K5': outside};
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
    if (want === null && got === null) continue;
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

// Picks the image `name` and makes its sound, until the page shows its length.
async function makeSound(page, directory, name) {
  await pick(page, directory, [name]);
  await afterRun(page, () => page.click('#make-sound'), 'soundRuns');
  await page.waitForFunction(
      () => !document.getElementById('sound').hidden &&
          document.getElementById('duration').textContent !== '…',
      {timeout: kTimeout});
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

// What the page shows of a run: the console, the status and the files it offers. `view` is the
// run's element: the nth of #runs, or the sound's.
async function shownRun(page, downloads, view = '#runs .run-result', namesOnly = false) {
  const shown = await page.$eval(view, (element) => ({
    console: element.querySelector('.console').textContent,
    status: Number(element.querySelector('.status').dataset.status),
    links: Array.from(element.querySelectorAll('a.download'), (link) => link.download),
  }));
  shown.files = {};
  const links = view === '#sound-run' ?
      (await page.$eval('#sound', (element) => !element.hidden) ? ['#sound-download'] : []) :
      shown.links.map((name) => `${view} a.download[download="${name}"]`);
  for (const link of links) {
    if (namesOnly) {
      shown.files[await page.$eval(link, (e) => e.download)] = null;
      continue;
    }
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
              (row.classList.contains('damage') || row.classList.contains('note') ?
                   [row.className, row.dataset.offset] :
                   Array.from(row.cells, (cell) => cell.textContent.replace(/\s/g, '')))),
      damaged: Array.from(
          document.querySelectorAll('#listing-body tr.damaged'), (row) => row.cells[0].textContent),
    }));

// The same table, from the command's own lines: each file, then the damages found in it (printed
// before it, as its blocks are read); what is outside files where it is printed.
function listingOf(consoleText, imageName) {
  const rows = [];
  const damaged = [];
  let pending = [];
  const image = imageName.replace('.', '\\.');
  for (const line of consoleText.split('\n')) {
    const file =
        /^(.+): (.+), mode (ASCII|Binaire), (\d+) octets? en (\d+) blocs? de donnees$/.exec(line);
    const damage =
        new RegExp(`^erreur: ${image}, octet (\\d+), (fichier (.+)|hors fichier): .+\\.$`).exec(line);
    const note = new RegExp(`^note: ${image}, octet (\\d+), `).exec(line);
    if (file) {
      rows.push(file.slice(1).map((text) => text.replace(/\s/g, '')));
      for (const found of pending.filter((found) => found.file === file[1])) {
        rows.push(['damage', found.offset]);
        if (!damaged.includes(found.file)) damaged.push(found.file);
      }
      rows.push(...pending.filter((found) => found.file !== file[1]).map((found) => ['damage', found.offset]));
      pending = [];
    } else if (damage && damage[3]) {
      pending.push({offset: damage[1], file: damage[3]});
    } else if (damage) {
      rows.push(['damage', damage[1]]);
    } else if (note) {
      rows.push(['note', note[1]]);
    }
  }
  rows.push(...pending.map((found) => ['damage', found.offset]));
  return {rows, damaged};
}

// ---- the cases

const keyPress = async (page, selector, ...keys) => {
  await page.focus(selector);
  for (const key of keys.slice(0, -1)) await page.keyboard.down(key);
  await page.keyboard.press(keys.at(-1));
  for (const key of keys.slice(0, -1).reverse()) await page.keyboard.up(key);
};

const chooseCassette = (page) => afterRun(page, () => page.click('#output-cassette'));

async function typeCassetteName(page, name) {
  await page.$eval('#cassette-name', (input, value) => {
    input.value = value;
  }, name.slice(0, -1));
  await afterRun(page, async () => {
    await page.type('#cassette-name', name.slice(-1));
    await page.keyboard.press('Enter');
    await page.keyboard.press('Tab');
  });
}

// Each case: the native command's arguments, the files in its directory, and what the page is
// given and done to. The page's run (the first of #runs, or the sound's) must be the command's.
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
    title: 'a loader and a part on one cassette, moved with Alt+↑ from its name, the cassette ' +
        'named without an extension',
    native: ['--cassette', 'JEU.K5', 'loader.bas', 'jeu.bin'],
    inputs: ['jeu.bin', 'loader.bas'],
    inPage: async (page, directory) => {
      await pick(page, directory, ['jeu.bin', 'loader.bas']);
      await chooseCassette(page);
      await afterRun(
          page,
          () => keyPress(
              page, '#input-list li[data-name="loader.bas"] input.name', 'Alt', 'ArrowUp'));
      await typeCassetteName(page, 'JEU');
    },
  },
  {
    id: 'cassette-buttons',
    title: 'three files on one cassette, reordered with the buttons, named after the first',
    native: ['--cassette', 'LOADER.K5', 'loader.bas', 'jeu.bin', 'musique.bin'],
    inputs: ['musique.bin', 'loader.bas', 'jeu.bin'],
    inPage: async (page, directory) => {
      await pick(page, directory, ['musique.bin', 'loader.bas', 'jeu.bin']);
      await chooseCassette(page);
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
    id: 'shortened',
    title: 'a name too long for the command, the shorter name the row offers',
    native: ['programm.bas'],
    inputs: ['programm.bas'],
    inPage: async (page, directory) => {
      await pick(page, directory, ['programme (1).bas']);
      await afterRun(page, () => page.click('#input-list button[data-action="shorten"]'));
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
    expect: {status: 0, verdict: /^Image entière\u00a0: ses 2\u00a0fichiers sont lus sans défaut\.$/},
  },
  {
    id: 'listing-damaged',
    title: 'the listing of a damaged image, its damage under its file',
    native: ['--list', 'ABIME.K7'],
    inputs: ['ABIME.K7'],
    inPage: (page, directory) => pick(page, directory, ['ABIME.K7']),
    listing: true,
    expect: {
      status: 1,
      damaged: ['JEU.BIN'],
      verdict: /^Image abîmée\u00a0: 1\u00a0fichier abîmé sur 2, JEU\.BIN \(octet \d+\)\u00a0; LOADER\.BAS est entier\.$/,
    },
  },
  {
    id: 'listing-mostly-outside',
    title: 'the listing of an image mostly outside its files: not called whole, its note with its share',
    native: ['--list', 'HORS.K5'],
    inputs: ['HORS.K5'],
    inPage: (page, directory) => pick(page, directory, ['HORS.K5']),
    listing: true,
    expect: {
      status: 0,
      verdict: /^Les 2\u00a0fichiers de l’image sont entiers, mais 9\d\u00a0% de l’image est hors de tout fichier\u00a0: une note ci-dessous\.$/,
    },
  },
  {
    id: 'listing-no-block',
    title: 'the listing of an image with no block: no sound offered',
    native: ['--list', 'RIEN.K7'],
    inputs: ['RIEN.K7'],
    inPage: (page, directory) => pick(page, directory, ['RIEN.K7']),
    listing: true,
    expect: {status: 1, noSound: true},
  },
  {
    id: 'sound-damaged',
    title: 'the WAV of a damaged image, played as it is, equals --wav\'s',
    native: ['--wav', 'ABIME.WAV', 'ABIME.K7'],
    inputs: ['ABIME.K7'],
    inPage: (page, directory) => makeSound(page, directory, 'ABIME.K7'),
    sound: true,
    expect: {status: 0, warning: true},
  },
  {
    id: 'sound',
    title: 'the WAV of an image equals --wav\'s',
    native: ['--wav', 'JEU.WAV', 'JEU.K5'],
    inputs: ['JEU.K5'],
    inPage: (page, directory) => makeSound(page, directory, 'JEU.K5'),
    sound: true,
    expect: {status: 0},
  },
];

// ---- what every state of the page must hold

const axeSource = fs.readFileSync(path.join(root, 'node_modules', 'axe-core', 'axe.min.js'), 'utf8');

// axe-core's default rules, in the page as it stands: the violations, as sentences.
async function accessibility(page) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(axeSource);
  const violations = await page.evaluate(async () => (await window.axe.run(document)).violations);
  return violations.map(
      (violation) => `${violation.id} (${violation.nodes.map((node) => node.target).join(' ')})`);
}

// The page's own words set as French: no breakable space before : ; ! ?, no straight
// apostrophe. The command's lines, names and code are left as they are.
const typography = (page) => page.evaluate(() => {
  const faults = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const parent = node.parentElement;
    if (parent.closest('code, kbd, pre, script, noscript, .row-message, [hidden]')) continue;
    const text = node.textContent;
    if (/[^\u00a0\u202f\s][:;!?](\s|$)/.test(text) && !/https?:/.test(text)) {
      faults.push(`no space before a mark: ${JSON.stringify(text.trim().slice(0, 60))}`);
    }
    if (/ [:;!?]/.test(text) || /'/.test(text)) {
      faults.push(`${JSON.stringify(text.trim().slice(0, 60))}`);
    }
  }
  return faults;
});

// Screenshot, axe-core and typography of the page as it stands, under `name`.
async function checkState(page, name, found) {
  await page.screenshot({path: path.join(screenshots, `${name}.png`), fullPage: true});
  const violations = await accessibility(page);
  if (violations.length > 0) found.push(`axe-core in ${name}: ${violations.join('; ')}`);
  const faults = await typography(page);
  if (faults.length > 0) found.push(`French in ${name}: ${faults.join('; ')}`);
}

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
    const shown = await shownRun(page, downloads, testCase.sound ? '#sound-run' : undefined);
    const found = [];
    await checkState(page, testCase.id, found);
    const native = runNative(
        testCase.native, Object.fromEntries(testCase.inputs.map((name) => [name, allFiles[name]])));
    found.push(...differences(native, shown));
    const expect = testCase.expect || {status: 0};
    if (native.status !== expect.status) {
      found.push(`the native command gave status ${native.status}`);
    }
    if (expect.warning &&
        !/<span class="line-warning">attention:/.test(await page.$eval(
            testCase.sound ? '#sound-run .console' : '#runs .console', (e) => e.innerHTML))) {
      found.push('the warning is not marked');
    }
    const verdict = await page.$eval('#job-verdict', (e) => e.textContent);
    if (expect.verdict && !expect.verdict.test(verdict)) found.push(`the verdict: ${verdict}`);
    if (expect.noDownload && Object.keys(shown.files).length > 0) {
      found.push('a download is offered');
    }
    if (expect.status === 1 &&
        !(await page.$eval('#runs .status', (e) => e.classList.contains('failure')))) {
      found.push('the failure does not stand out');
    }
    if (expect.noSound && !(await page.$eval('#play', (e) => e.hidden))) {
      found.push('a sound is offered for an image the command refuses');
    }
    if (testCase.listing) {
      const table = await shownListing(page);
      const wanted = listingOf(native.console, testCase.native[1]);
      if (JSON.stringify(table.rows) !== JSON.stringify(wanted.rows)) {
        found.push(`table ${JSON.stringify(table.rows)}, the command's lines say ${
            JSON.stringify(wanted.rows)}`);
      }
      // the map: a shape for each file, damage and note of the table; and one for each block of
      // the files the command lists, its header, data and end blocks
      const shapes = await page.$$eval('#map svg rect:not(.block)', (rects) => rects.length);
      if (shapes !== table.rows.length) found.push(`the map has ${shapes} shapes for ${table.rows.length} rows`);
      const blocks = await page.$$eval('#map svg rect.block', (rects) => rects.map((rect) => rect.classList.contains('damaged')));
      const listedBlocks = table.rows.filter((row) => row.length === 5).reduce((sum, row) => sum + Number(row[4]) + 2, 0);
      if (blocks.length !== listedBlocks) found.push(`the map has ${blocks.length} blocks, the command lists ${listedBlocks}`);
      const damagedBlocks = blocks.filter((damaged) => damaged).length;
      if (damagedBlocks !== (expect.damaged || []).length) found.push(`${damagedBlocks} blocks drawn damaged`);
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

// A test of its own in a new tab: `body(page, downloads, found)` pushes what went wrong.
async function flow(browser, requestLog, title, body) {
  if (process.env.BRELKOM_FLOW && !title.includes(process.env.BRELKOM_FLOW)) return;
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'brelkom-downloads-'));
  const {page, requests, errors} = await openPage(browser, pageFile, downloads);
  requestLog.push(requests);
  const found = [];
  try {
    await page.setViewport({width: 1000, height: 800});
    await body(page, downloads, found);
    if (errors.length > 0) found.push(`page errors: ${errors.join('; ')}`);
    report(found.length === 0 ? 'ok' : 'not ok', title, found.join('; '));
  } catch (error) {
    report('not ok', title, error.stack);
  } finally {
    await page.close();
    fs.rmSync(downloads, {recursive: true, force: true});
  }
}

// Every run the page shows, each against the native command on its own arguments, in a
// directory holding `files`.
async function compareRuns(page, downloads, files, found) {
  const count = await page.$$eval('#runs .run-result', (views) => views.length);
  const natives = [];
  for (let index = 1; index <= count; index++) {
    const view = `#runs .run-result:nth-of-type(${index})`;
    const argumentList = JSON.parse(await page.$eval(view, (e) => e.dataset.arguments));
    const inputs = Object.fromEntries(
        Object.entries(files).filter(([name]) => argumentList.includes(name)));
    const native = runNative(argumentList, inputs);
    const seen = differences(native, await shownRun(page, downloads, view));
    found.push(...seen.map((text) => `brelkom ${argumentList.join(' ')}: ${text}`));
    natives.push({argumentList, native});
  }
  return natives;
}

// The run shown in `view` against the native command on its arguments, the files it names taken
// from `files`.
async function compareView(page, downloads, view, files, found) {
  const argumentList = JSON.parse(await page.$eval(view, (e) => e.dataset.arguments));
  const inputs = Object.fromEntries(
      Object.entries(files).filter(([name]) => argumentList.includes(name)));
  const native = runNative(argumentList, inputs);
  const seen = differences(native, await shownRun(page, downloads, view));
  found.push(...seen.map((text) => `brelkom ${argumentList.join(' ')}: ${text}`));
  return native;
}

const rowStates = (page) => page.$$eval(
    '#input-list li.file-row',
    (rows) => rows.map((row) => `${row.dataset.name}:${row.className.replace('file-row ', '')}`));

function expectEqual(found, what, got, wanted) {
  if (JSON.stringify(got) !== JSON.stringify(wanted)) {
    found.push(`${what}: ${JSON.stringify(got)}, expected ${JSON.stringify(wanted)}`);
  }
}

// Names the page hands to the command, for a file (renamed in the list) or a cassette, and
// whether a directory on disk could hold them.
const kLongName = 'x'.repeat(300);
const nameCases = [
  ...['', '.', '..', 'a/b.bas', 'sub/', 'a\\b.bas', kLongName].map((name) => ({file: name})),
  ...['.', '..', 'a/b.K5', 'sub/', 'sub/.K5', `${kLongName}.K5`, `${'x'.repeat(253)}.K5`,
      `${'x'.repeat(252)}.K5`, 'MONJEU', 'jeu.bin']
      .map((name) => ({cassette: name})),
];

// A folder of files, with a folder inside it and a hidden file: what a folder pick or drop gets.
function makeFolder(directory) {
  const folder = path.join(directory, 'dossier');
  fs.mkdirSync(path.join(folder, 'sous'), {recursive: true});
  fs.writeFileSync(path.join(folder, 'b.bin'), fixtures['jeu.bin']);
  fs.writeFileSync(path.join(folder, 'a10.bas'), fixtures['bonjour.bas']);
  fs.writeFileSync(path.join(folder, 'a9.bas'), fixtures['loader.bas']);
  fs.writeFileSync(path.join(folder, 'sous', 'c.bas'), fixtures['bonjour.bas']);
  fs.writeFileSync(path.join(folder, '.DS_Store'), 'x');
  return folder;
}

const rowNames = (page) => page.$$eval('#input-list li.file-row', (rows) => rows.map((row) => row.dataset.name));

// Drops a folder as a file manager does: entries the page opens itself. (A test cannot hand
// Chromium a real folder in a drop; these entries behave as its own, readEntries in batches.)
async function dropFolder(page, tree) {
  await afterRun(page, () => page.evaluate((tree) => {
    const entryOf = (name, node, at) => (typeof node === 'string' ?
        {isFile: true, isDirectory: false, name, fullPath: `${at}/${name}`,
         file: (resolve) => resolve(new File([node], name))} :
        {isFile: false, isDirectory: true, name, fullPath: `${at}/${name}`,
         createReader() {
           const entries = Object.entries(node).map(([child, inside]) => entryOf(child, inside, `${at}/${name}`));
           // two at a time, as a reader gives a large folder in batches
           return {readEntries: (resolve) => resolve(entries.splice(0, 2))};
         }});
    const transfer = new DataTransfer();
    const items = Object.entries(tree).map(([name, node]) => ({webkitGetAsEntry: () => entryOf(name, node, '')}));
    Object.defineProperty(transfer, 'items', {value: items});
    const event = new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true});
    document.getElementById('drop').dispatchEvent(event);
  }, tree));
}

// Touch targets smaller than 44×44 px, or less than 8 px apart, in the page as it stands.
const targetFaults = (page) => page.evaluate(() => {
  const targets = [];
  for (const control of document.querySelectorAll('button, a, select, input, label[for], summary')) {
    if (control.closest('[hidden]') || control.classList.contains('visually-hidden')) continue;
    // a label is a target of its own only for a control it stands for (the file inputs)
    if (control.matches('label') && !control.control?.classList.contains('visually-hidden') &&
        !control.closest('.check-row')) continue;
    // a box and its label are one target: the row that holds them
    const target = ['checkbox', 'radio'].includes(control.type) ? control.closest('.check-row') :
        control.matches('label') && control.closest('.check-row') ? null : control;
    if (!target || targets.some((t) => t.element === target)) continue;
    const box = target.getBoundingClientRect();
    if (box.width === 0) continue;
    targets.push({element: target, box, name: control.id || control.textContent.trim().slice(0, 20)});
  }
  const faults = [];
  for (const {box, name} of targets) {
    if (box.width < 44 || box.height < 44) {
      faults.push(`${name}: ${box.width.toFixed(1)}×${box.height.toFixed(1)}`);
    }
  }
  for (const [i, a] of targets.entries()) {
    for (const b of targets.slice(i + 1)) {
      if (a.element.contains(b.element) || b.element.contains(a.element)) continue;
      const dx = Math.max(b.box.left - a.box.right, a.box.left - b.box.right);
      const dy = Math.max(b.box.top - a.box.bottom, a.box.top - b.box.bottom);
      if (Math.max(dx, dy) < 7.99) faults.push(`${a.name} and ${b.name}: ${Math.max(dx, dy).toFixed(1)} px apart`);
    }
  }
  return faults;
});

async function flows(browser, directory, allFiles, requestLog) {
  const folder = makeFolder(directory);
  await flow(browser, requestLog, 'a folder picked or dropped gives its files in name order, one level or the whole tree',
             async (page, downloads, found) => {
               const input = await page.$('#pick-folder');
               await afterRun(page, () => input.uploadFile(folder));
               expectEqual(found, 'one level', await rowNames(page), ['a9.bas', 'a10.bas', 'b.bin']);
               const joined = await page.$eval('#joined', (e) => e.textContent);
               if (!joined.includes('1\u00a0fichier caché ignoré')) found.push(`the pick says ${joined}`);
               await checkState(page, 'folder-picked', found);
               await page.reload({waitUntil: 'load'});
               await page.click('#whole-tree');
               await afterRun(page, async () => (await page.$('#pick-folder')).uploadFile(folder));
               expectEqual(found, 'whole tree', await rowNames(page), ['a9.bas', 'a10.bas', 'b.bin', 'c.bas']);
               await page.reload({waitUntil: 'load'});
               const text = (name) => fixtures[name].toString('latin1');
               const tree = {dossier: {'b.bin': 'x', 'a10.bas': text('bonjour.bas'), 'a9.bas': text('loader.bas'),
                                       '.DS_Store': 'x', sous: {'c.bas': text('bonjour.bas')}}};
               await dropFolder(page, tree);
               expectEqual(found, 'dropped, one level', await rowNames(page), ['a9.bas', 'a10.bas', 'b.bin']);
               await page.reload({waitUntil: 'load'});
               await page.click('#whole-tree');
               await dropFolder(page, tree);
               expectEqual(found, 'dropped, whole tree', await rowNames(page), ['a9.bas', 'a10.bas', 'b.bin', 'c.bas']);
               await checkState(page, 'folder-dropped', found);
             });

  await flow(browser, requestLog, 'a file the browser cannot read fails alone, in French, beside the list',
             async (page, downloads, found) => {
               const input = await page.$('#pick');
               // a folder given to the plain file input: a "file" that cannot be read
               await afterRun(page, () => input.uploadFile(folder, path.join(directory, 'bonjour.bas')));
               expectEqual(found, 'rows', await rowStates(page), ['dossier:refused', 'bonjour.bas:converted']);
               const said = await page.$eval('#input-list li[data-name="dossier"] .row-message', (e) => e.textContent);
               if (!/^Le navigateur n’a pas pu lire/.test(said)) found.push(`the row says ${said}`);
               await compareRuns(page, downloads, allFiles, found);
               await checkState(page, 'unreadable-file', found);
             });

  await flow(browser, requestLog, 'large files, read in slices, and without byte streams as some browsers do, each the command\'s',
             async (page, downloads, found) => {
               // bytes that differ from slice to slice, so that one out of place shows; of several
               // slices each, the second file's last one a byte long
               const bytes = (length, seed) => Buffer.from(
                   Array.from({length}, (_, i) => ((i * 2654435761 + seed) >>> 13) & 0xff));
               const large = {
                 'grand.bin': nanoreseau(2, 0, bytes(5 << 20, 1)),
                 'long.bin': nanoreseau(2, 0, bytes((3 << 20) - 128 + 1, 2)),
               };
               for (const [name, content] of Object.entries(large)) fs.writeFileSync(path.join(directory, name), content);
               const files = {...allFiles, ...large};
               const pickBoth = () => pick(page, directory, Object.keys(large));
               await pickBoth();
               await compareRuns(page, downloads, files, found);
               await checkState(page, 'large-files', found);
               // a Blob stream that takes no buffer of its reader's, as in browsers without byte streams
               const [worker] = page.workers();
               await worker.evaluate(() => {
                 const getReader = ReadableStream.prototype.getReader;
                 self.refused = 0;
                 ReadableStream.prototype.getReader = function(options) {
                   if (options && options.mode === 'byob') {
                     self.refused++;
                     throw new TypeError('no byte stream');
                   }
                   return getReader.call(this, options);
                 };
               });
               await page.click('#clear');
               await pickBoth();
               // four slices of grand.bin, four of long.bin (the last a byte long)
               expectEqual(found, 'slices read whole', await worker.evaluate(() => self.refused), 8);
               await compareRuns(page, downloads, files, found);
               for (const name of Object.keys(large)) fs.rmSync(path.join(directory, name));
             });

  await flow(browser, requestLog, 'a superseded run is stopped: its worker ended, a new one started, its URL let go',
             async (page, downloads, found) => {
               await page.evaluate(() => {
                 window.liveUrls = new Map();
                 const create = URL.createObjectURL;
                 const revoke = URL.revokeObjectURL;
                 URL.createObjectURL = (blob) => {
                   const url = create(blob);
                   window.liveUrls.set(url, blob.type);
                   return url;
                 };
                 URL.revokeObjectURL = (url) => {
                   window.liveUrls.delete(url);
                   revoke(url);
                 };
               });
               const settle = async (done) => {
                 for (let i = 0; i < 100 && !done(); i++) await new Promise((resolve) => setTimeout(resolve, 100));
               };
               // the page's own worker first; then every worker started after it is counted
               await settle(() => page.workers().length === 1);
               const initial = new Set(page.workers().map((worker) => worker.url()));
               let started = 0;
               page.on('workercreated', (worker) => {
                 if (!initial.has(worker.url())) started++;
               });
               // six of the largest files: runs that last, on any machine, until the list is emptied
               const bigBytes = nanoreseau(2, 0, Buffer.alloc(0xffffff - 128, 0x5a));
               const bigFiles = Array.from({length: 6}, (_, i) => path.join(directory, `gros${i}.bin`));
               for (const big of bigFiles) fs.writeFileSync(big, bigBytes);
               const input = await page.$('#pick');
               await input.uploadFile(...bigFiles);
               // while they run, the list is emptied, and another file picked
               await page.waitForFunction(() => document.querySelector('#input-list li'));
               await page.click('#clear');
               await afterRun(page, () => input.uploadFile(path.join(directory, 'bonjour.bas')));
               expectEqual(found, 'rows', await rowStates(page), ['bonjour.bas:converted']);
               // an ended worker goes a little after its end
               await settle(() => page.workers().length === 1);
               const workers = page.workers().length;
               if (workers !== 1) found.push(`${workers} workers alive`);
               // the first worker, ended while it converted the large file, and its successor
               if (started !== 1) found.push(`${started} workers started after the page's own`);
               const scripts = await page.evaluate(
                   () => Array.from(window.liveUrls.values()).filter((type) => type === 'text/javascript').length);
               if (scripts !== 0) found.push(`${scripts} worker script URLs not let go`);
               await compareRuns(page, downloads, allFiles, found);
               for (const big of bigFiles) fs.rmSync(big);
             });

  await flow(browser, requestLog, 'keyboard only: pick, one Tab stop a row, arrows within it, Alt+↓, Retirer, undo, the sound',
             async (page, downloads, found) => {
               await page.keyboard.press('Tab');
               const [chooser] = await Promise.all([page.waitForFileChooser(), page.keyboard.press('Space')]);
               await afterRun(page, () => chooser.accept(['bonjour.bas', 'jeu.bin', 'musique.bin'].map((n) => path.join(directory, n))));
               const focusedName = () => page.evaluate(() => {
                 const e = document.activeElement;
                 const row = e.closest('#input-list li');
                 return row ? `${row.dataset.name}/${e.dataset.action}` : e.id || e.tagName;
               });
               // Tab from the cassette choice to the rows: one stop each
               await page.focus('#output-cassette');
               const stops = [];
               for (let i = 0; i < 4; i++) {
                 await page.keyboard.press('Tab');
                 stops.push(await focusedName());
               }
               expectEqual(found, 'Tab stops', stops, ['bonjour.bas/rename', 'jeu.bin/rename', 'musique.bin/rename', 'clear']);
               const label = await page.$eval('#input-list li', (row) => row.getAttribute('aria-label'));
               if (!/^Fichier 1 sur 3\u00a0: bonjour\.bas/.test(label)) found.push(`the row's name: ${label}`);
               // → from the end of the name reaches ↑, → again ↓; Alt+↓ moves the row, focus kept
               await page.focus('#input-list li[data-name="jeu.bin"] input.name');
               await page.keyboard.press('End');
               await page.keyboard.press('ArrowRight');
               await page.keyboard.press('ArrowRight');
               expectEqual(found, 'after → →', await focusedName(), 'jeu.bin/down');
               await page.keyboard.down('Alt');
               await afterRun(page, () => page.keyboard.press('ArrowDown'));
               await page.keyboard.up('Alt');
               expectEqual(found, 'after Alt+↓', [await rowNames(page), await focusedName()],
                           [['bonjour.bas', 'musique.bin', 'jeu.bin'], 'jeu.bin/down']);
               const busy = await page.$eval('#input-list li[data-name="jeu.bin"] [data-action="down"]',
                                             (e) => [e.disabled, e.getAttribute('aria-disabled')]);
               expectEqual(found, 'the last row\'s ↓', busy, [false, 'true']);
               await page.keyboard.press('ArrowRight');
               await afterRun(page, () => page.keyboard.press('Enter'));
               expectEqual(found, 'after Retirer', await rowNames(page), ['bonjour.bas', 'musique.bin']);
               await page.focus('#undo');
               await afterRun(page, () => page.keyboard.press('Enter'));
               expectEqual(found, 'after Annuler', await rowNames(page), ['bonjour.bas', 'musique.bin', 'jeu.bin']);
               await page.focus('#make-sound');
               await afterRun(page, () => page.keyboard.press('Enter'), 'soundRuns');
               expectEqual(found, 'focus after the sound', await focusedName(), 'make-sound');
               const help = await page.$eval('#load-help', (e) => e.textContent);
               if (!help.includes('RUN"') || help.includes('LOADM')) found.push(`the help says ${help}`);
               await checkState(page, 'keyboard-sound', found);
             });

  await flow(browser, requestLog, 'one image per file, each the command\'s, and the zip of them all',
             async (page, downloads, found) => {
               await pick(page, directory, ['bonjour.bas', 'jeu.bin', 'musique.bin']);
               await checkState(page, 'one-image-each', found);
               const natives = await compareRuns(page, downloads, allFiles, found);
               expectEqual(found, 'runs', natives.map((n) => n.argumentList),
                           [['bonjour.bas'], ['jeu.bin'], ['musique.bin']]);
               const [name, zipped] = await download(page, downloads, '#download-all');
               const entries = unzipSync(new Uint8Array(zipped));
               const wanted = Object.assign({}, ...natives.map((n) => n.native.files));
               expectEqual(found, `${name} holds`, Object.keys(entries).sort(), Object.keys(wanted).sort());
               for (const [entry, bytes] of Object.entries(wanted)) {
                 if (entries[entry] && !Buffer.from(entries[entry]).equals(bytes)) {
                   found.push(`${entry} in the zip differs from the command's`);
                 }
               }
               // a second drop joins the list, and says so
               await drop(page, [['notes.txt', fixtures['notes.txt']], ['coupe.bas', fixtures['coupe.bas']]]);
               const joined = await page.$eval('#joined', (e) => e.textContent);
               if (!/2\u00a0fichiers ajoutés.*5\u00a0fichiers en tout/.test(joined)) {
                 found.push(`the drop says ${JSON.stringify(joined)}`);
               }
               expectEqual(found, 'rows', await rowStates(page), [
                 'bonjour.bas:converted', 'jeu.bin:converted', 'musique.bin:converted',
                 'notes.txt:refused', 'coupe.bas:warned',
               ]);
               await compareRuns(page, downloads, allFiles, found);
               await checkState(page, 'a-result-on-every-file', found);
             });

  await flow(browser, requestLog, 'two files of one image name: the zip keeps both images',
             async (page, downloads, found) => {
               await pick(page, directory, ['bonjour.bas', 'bonjour.b2']);
               const natives = await compareRuns(page, downloads, allFiles, found);
               const [, zipped] = await download(page, downloads, '#download-all');
               const entries = unzipSync(new Uint8Array(zipped));
               expectEqual(found, 'zip entries', Object.keys(entries).sort(), ['BONJOUR (2).K5', 'BONJOUR.K5']);
               const [first, second] = natives.map((n) => n.native.files['BONJOUR.K5']);
               if (!first || !Buffer.from(entries['BONJOUR.K5'] || []).equals(first)) {
                 found.push('BONJOUR.K5 in the zip is not bonjour.bas\'s image');
               }
               if (!second || !Buffer.from(entries['BONJOUR (2).K5'] || []).equals(second)) {
                 found.push('BONJOUR (2).K5 in the zip is not bonjour.b2\'s image');
               }
             });

  await flow(browser, requestLog, 'names as the MO5 takes them: accents said and taken off in one click, two images of one name said',
             async (page, downloads, found) => {
               fs.writeFileSync(path.join(directory, 'éléphant.bas'), fixtures['bonjour.bas']);
               fs.writeFileSync(path.join(directory, 'forêt (1).bas'), fixtures['bonjour.bas']);
               await pick(page, directory, ['éléphant.bas', 'forêt (1).bas']);
               const said = await page.$$eval('#input-list .row-why', (rows) => rows.map((row) => row.textContent));
               // éléphant.bas: 12 characters, but 14 bytes, too many for the command; no word of
               // its length, since without its accents it fits
               expectEqual(found, 'why', said, [
                 'Le MO5 n’a pas «\u00a0é\u00a0»\u00a0: il ne montrerait pas ce nom tel quel.',
                 'Nom trop long pour la commande\u00a0: 12\u00a0caractères au plus. Le MO5 n’a pas «\u00a0ê\u00a0»\u00a0: il ne montrerait pas ce nom tel quel.',
               ]);
               const offered = await page.$$eval('#input-list [data-action="shorten"]', (buttons) => buttons.map((b) => b.textContent));
               expectEqual(found, 'offered', offered, ['Renommer en elephant.bas', 'Renommer en foret1.bas']);
               await checkState(page, 'names-accents', found);
               await afterRun(page, () => page.click('#input-list li[data-name="éléphant.bas"] [data-action="shorten"]'));
               await afterRun(page, () => page.click('#input-list li[data-name="forêt (1).bas"] [data-action="shorten"]'));
               expectEqual(found, 'renamed', await rowStates(page), ['elephant.bas:converted', 'foret1.bas:converted']);
               await compareRuns(page, downloads, {'elephant.bas': fixtures['bonjour.bas'], 'foret1.bas': fixtures['bonjour.bas']}, found);
               // two files that give one image name: said in the verdict, and apart in the zip
               await page.click('#clear');
               await pick(page, directory, ['bonjour.bas', 'bonjour.b2']);
               const verdict = await page.$eval('#job-verdict', (e) => e.textContent);
               if (!verdict.includes('bonjour.bas et bonjour.b2 donnent la même image, BONJOUR.K5')) {
                 found.push(`the verdict: ${verdict}`);
               }
               for (const name of ['éléphant.bas', 'forêt (1).bas']) fs.rmSync(path.join(directory, name));
             });

  await flow(browser, requestLog, 'names the command refuses, through the page as on disk',
             async (page, downloads, found) => {
               for (const nameCase of nameCases) {
                 await page.reload({waitUntil: 'load'});
                 if ('file' in nameCase) {
                   await pick(page, directory, ['bonjour.bas']);
                   await afterRun(page, async () => {
                     await page.$eval('#input-list input.name', (input, name) => {
                       input.value = name;
                       input.dispatchEvent(new Event('change'));
                     }, nameCase.file);
                   });
                 } else {
                   await pick(page, directory, ['bonjour.bas', 'jeu.bin']);
                   await chooseCassette(page);
                   await typeCassetteName(page, nameCase.cassette);
                 }
                 const view = '#runs .run-result';
                 const argumentList = JSON.parse(await page.$eval(view, (e) => e.dataset.arguments));
                 // what a directory on disk holds: the file under its new name, where one can be
                 const onDisk = {'bonjour.bas': fixtures['bonjour.bas'], 'jeu.bin': fixtures['jeu.bin']};
                 if ('file' in nameCase) {
                   delete onDisk['bonjour.bas'];
                   if (/^[^/]+$/.test(nameCase.file) && !['.', '..'].includes(nameCase.file) &&
                       nameCase.file.length <= 255 && !nameCase.file.includes('\\')) {
                     onDisk[nameCase.file] = fixtures['bonjour.bas'];
                   }
                 }
                 const native = runNative(argumentList, onDisk);
                 // the files by name: a browser saves no file of 255 bytes of name
                 for (const name of Object.keys(native.files)) native.files[name] = null;
                 const seen = differences(native, await shownRun(page, downloads, view, true));
                 const label = JSON.stringify(nameCase).slice(0, 40);
                 found.push(...seen.map((text) => `${label}: ${text}`));
                 const refused = !('file' in nameCase) && !/^(MONJEU|x{252}\.K5)$/.test(nameCase.cassette);
                 if (refused && native.status !== 1) found.push(`${label}: the command took it`);
               }
             });

  await flow(browser, requestLog, 'BASIC: the text of a program, of a program on an image, and the tokenized form, each the command\'s',
             async (page, downloads, found) => {
               const basicRun = (action) => afterRun(page, action, 'basicRuns');
               await pick(page, directory, ['bonjour.bas', 'jeu.bin']);
               const offered = await page.$$eval('#input-list [data-action="listing"], #input-list [data-action="tokenize"]',
                                                 (buttons) => buttons.map((b) => b.getAttribute('aria-label')));
               expectEqual(found, 'offered', offered, ['Voir le texte de bonjour.bas', 'Tokeniser bonjour.bas']);
               await basicRun(() => page.click('#input-list [data-action="listing"]'));
               const native = await compareView(page, downloads, '#basic-run .run-result', allFiles, found);
               const text = Object.values(native.files)[0];
               const shown = await page.$eval('#basic-text', (e) => e.textContent);
               if (!text || shown !== text.toString('latin1').replace(/\r/g, '\n').replace(/^\n/, '')) {
                 found.push(`the text shown: ${JSON.stringify(shown)}`);
               }
               // the text, which may scroll, is reached by the keyboard
               await page.focus('#basic-run summary');
               await page.keyboard.press('Tab');
               expectEqual(found, 'Tab after the lines', await page.evaluate(() => document.activeElement.id), 'basic-text');
               await checkState(page, 'basic-listing', found);
               await basicRun(() => page.click('#input-list [data-action="tokenize"]'));
               const tokenized = await compareView(page, downloads, '#basic-run .run-result', allFiles, found);
               // RUN"BONJOUR" looks for a BASIC file: the tokenized program keeps .BAS
               expectEqual(found, 'the tokenized program', Object.keys(tokenized.files), ['BONJOUR.BAS']);
               await checkState(page, 'basic-tokenized', found);
               await pick(page, directory, ['JEU.K5']);
               await basicRun(() => page.click('#listing-programs button'));
               await compareView(page, downloads, '#basic-run .run-result', allFiles, found);
               await checkState(page, 'basic-listing-on-image', found);
             });

  await flow(browser, requestLog, 'every file out of a tape: --extract and --extract-data, each file and the zip the command\'s; a protected program said',
             async (page, downloads, found) => {
               // the run shown, against the command's in a directory on disk; the zip's entries too
               const compareExtract = async (label) => {
                 const view = '#extract-run .run-result';
                 const argumentList = JSON.parse(await page.$eval(view, (e) => e.dataset.arguments));
                 const native = runNative(argumentList, {[argumentList[2]]: allFiles[argumentList[2]]}, [argumentList[1]]);
                 const seen = differences(native, await shownRun(page, downloads, view));
                 found.push(...seen.map((text) => `brelkom ${argumentList.join(' ')}: ${text}`));
                 const names = Object.keys(native.files).sort();
                 if (names.length >= 2) {
                   const [, zipped] = await download(page, downloads, '#extract-all');
                   const entries = unzipSync(new Uint8Array(zipped));
                   expectEqual(found, `${label}: the zip's entries`, Object.keys(entries).sort(), names);
                   for (const name of names) {
                     if (entries[name] && !Buffer.from(entries[name]).equals(native.files[name])) {
                       found.push(`${label}: ${name} in the zip differs from the command's`);
                     }
                   }
                 } else if (!(await page.$eval('#extract-all-row', (e) => e.hidden))) {
                   found.push(`${label}: a zip of fewer than two files`);
                 }
                 await checkState(page, label, found);
                 return native;
               };
               const extract = (data) => afterRun(
                   page, () => page.click(`#listing-extract button:nth-child(${data ? 2 : 1})`), 'extractRuns');
               await pick(page, directory, ['SERIE.K5']);
               // --list's mark of a protected program, on its row alone
               const types = await page.$$eval('#listing-body tr.file', (rows) => rows.map((row) => row.cells[1].textContent));
               expectEqual(found, 'the types listed', types, ['programme BASIC protégé', 'programme BASIC', 'Langage machine']);
               await extract(false);
               const images = await compareExtract('extract-images');
               expectEqual(found, 'one image a file', Object.keys(images.files).sort(), ['BONJOUR.BAS.K5', 'CACHE.BAS.K5', 'JEU.BIN.K5']);
               await extract(true);
               const data = await compareExtract('extract-data');
               if (data.status !== 0 || Object.keys(data.files).length !== 3) found.push(`--extract-data of SERIE.K5: ${data.console}`);
               // a damaged file: its blocks written as they are, said; its bytes refused; in a page
               // loaded again (in one page, past ten downloads, headless Chromium at times gave no
               // eleventh)
               await page.reload({waitUntil: 'load'});
               await pick(page, directory, ['ABIME.K7']);
               await extract(false);
               if (!(await compareExtract('extract-damaged')).console.includes('attention:')) found.push('no warning for the damaged file');
               await extract(true);
               if ((await compareExtract('extract-data-refused')).status !== 1) found.push('the damaged file\'s bytes taken');
               // what stands outside the files, noted
               await pick(page, directory, ['HORS.K5']);
               await extract(false);
               if (!(await compareExtract('extract-noted')).console.includes('note:')) found.push('no note of the bytes outside the files');
               // a new job clears the last one's files
               await pick(page, directory, ['JEU.K5']);
               if (!(await page.$eval('#extract', (e) => e.hidden))) found.push('the files of the last image stay shown');
             });

  await flow(browser, requestLog, 'recordings: one, then two takes merged, read into the image --decode gives',
             async (page, downloads, found) => {
               const sound = runNative(['--wav', 'JEU.WAV', 'JEU.K5'], {'JEU.K5': allFiles['JEU.K5']}).files['JEU.WAV'];
               const takes = {'prise1.wav': sound, 'prise2.wav': sound};
               for (const [name, bytes] of Object.entries(takes)) fs.writeFileSync(path.join(directory, name), bytes);
               const decodeRun = (names) => afterRun(page, async () => (await page.$('#pick')).uploadFile(
                   ...names.map((name) => path.join(directory, name))), 'decodeRuns');
               // the recordings' run, then the check of the image they gave, each the command's
               const decodedAndListed = async () => {
                 const decoded = await compareView(page, downloads, '#runs .run-result:nth-child(1)', takes, found);
                 const image = decoded.files['prise1.K5'];
                 if (decoded.status !== 0 || !image) found.push('no image read');
                 await compareView(page, downloads, '#runs .run-result:nth-child(2)', {'prise1.K5': image}, found);
               };
               await decodeRun(['prise1.wav']);
               await page.waitForFunction(() => document.querySelectorAll('#runs .run-result').length === 2);
               await decodedAndListed();
               await checkState(page, 'decoded', found);
               await decodeRun(['prise1.wav', 'prise2.wav']);
               await page.waitForFunction(() => document.querySelectorAll('#runs .run-result').length === 2);
               await decodedAndListed();
               const verdict = await page.$eval('#job-verdict', (e) => e.textContent);
               if (!/^Enregistrement lu sans bloc abîmé.*Image entière/.test(verdict)) found.push(`the verdict: ${verdict}`);
               await checkState(page, 'decoded-two-takes-listed', found);
               // a take with a stretch of silence in it: the blocks to record again, first, at the
               // times the command gives
               const broken = Buffer.from(sound);
               const at = Math.floor(broken.length * 0.6) & ~1;  // in a data block
               broken.fill(0, at, at + 4000);
               fs.writeFileSync(path.join(directory, 'casse.wav'), broken);
               await decodeRun(['casse.wav']);
               await page.waitForFunction(() => document.querySelectorAll('#runs .run-result').length === 2);
               const native = await compareView(page, downloads, '#runs .run-result:nth-child(1)', {'casse.wav': broken}, found);
               const again = Array.from(native.console.matchAll(/attention: (.+), bloc (\d+) abime: a reenregistrer vers 0:(\d\d\.\d)\./g),
                                        ([, file, block, seconds]) => `${file}, bloc ${block}, vers ${Number(seconds).toLocaleString('fr-FR', {minimumFractionDigits: 1})}\u00a0s`);
               const damaged = await page.$eval('#job-verdict', (e) => e.textContent);
               if (again.length === 0) found.push('the silence damaged no block');
               if (!damaged.startsWith(`${again.length}\u00a0bloc`) || !again.every((text) => damaged.includes(text))) {
                 found.push(`the verdict ${JSON.stringify(damaged)}, the command says to record again ${again}`);
               }
               // the map's table: every block the command lists, at its time
               const blocks = [];
               let file = null;
               for (const line of native.console.split('\n')) {
                 const header = /^(.+): .+, mode .+, \d+ blocs$/.exec(line);
                 if (header || line === 'hors fichier:') file = header ? header[1] : 'hors fichier';
                 const heard = /^ {2}bloc (\d+), .+, a 0:(\d\d\.\d): .+$/.exec(line);
                 if (heard) blocks.push([`${file}, bloc ${heard[1]}`, `${Number(heard[2]).toLocaleString('fr-FR', {minimumFractionDigits: 1})}\u00a0s`]);
               }
               const mapped = await page.$$eval('#map tbody tr', (rows) => rows.map((row) => [row.cells[0].textContent, row.cells[2].textContent]));
               expectEqual(found, 'the map\'s blocks', mapped, blocks);
               const listed = await page.$$eval('#map .record-again li', (items) => items.length);
               expectEqual(found, 'blocks to record again', listed, again.length);
               await checkState(page, 'decoded-damaged', found);
               fs.rmSync(path.join(directory, 'casse.wav'));
             });

  await flow(browser, requestLog, 'many tapes at once: one table, each tape the command\'s, and one zip of every result',
             async (page, downloads, found) => {
               const tapes = ['JEU.K5', 'ABIME.K7', 'HORS.K5', 'RIEN.K7'];
               await pick(page, directory, tapes);
               const table = () => page.$$eval('#batch-body tr', (rows) => rows.map((row) => Array.from(row.cells, (cell) => cell.textContent).slice(0, 4)));
               expectEqual(found, 'the table', await table(), [
                 ['JEU.K5', '2', 'entière', '—'], ['ABIME.K7', '2', 'abîmée', '—'],
                 ['HORS.K5', '2', 'à voir', '94\u00a0%'], ['RIEN.K7', '0', 'illisible', '100\u00a0%, 1\u00a0défaut'],
               ]);
               const verdict = await page.$eval('#job-verdict', (e) => e.textContent);
               expectEqual(found, 'the verdict', verdict, '4\u00a0cassettes\u00a0: 1\u00a0entière, 1\u00a0à voir, 1\u00a0abîmée, 1\u00a0illisible.');
               await checkState(page, 'many-images', found);
               // each tape in detail, the command's
               const consoles = {};
               for (const tape of tapes) {
                 await page.click(`#batch-body button[aria-label="Détail de ${tape}"]`);
                 const [native] = await compareRuns(page, downloads, allFiles, found);
                 consoles[`${tape}.txt`] = Buffer.from(native.native.console);
               }
               await checkState(page, 'many-images-detail', found);
               const [name, zipped] = await download(page, downloads, '#download-all');
               const entries = unzipSync(new Uint8Array(zipped));
               expectEqual(found, `${name} holds`, Object.keys(entries).sort(), Object.keys(consoles).sort());
               for (const [entry, bytes] of Object.entries(consoles)) {
                 if (entries[entry] && !Buffer.from(entries[entry]).equals(bytes)) found.push(`${entry} in the zip differs from the command's lines`);
               }
               // recordings, each its own tape: the images read, in the zip too
               const sound = runNative(['--wav', 'JEU.WAV', 'JEU.K5'], {'JEU.K5': allFiles['JEU.K5']}).files['JEU.WAV'];
               const silent = Buffer.from(sound.subarray(0, 44 + 44100));
               const recordings = {'a.wav': sound, 'vide.wav': silent};
               for (const [file, bytes] of Object.entries(recordings)) fs.writeFileSync(path.join(directory, file), bytes);
               await page.click('#each-recording');
               await afterRun(page, async () => (await page.$('#pick')).uploadFile(...Object.keys(recordings).map((file) => path.join(directory, file))));
               expectEqual(found, 'the recordings\' table', await table(), [['a.wav', '2', 'entière', '—'], ['vide.wav', '—', 'illisible', '—']]);
               const decoded = runNative(['--decode', 'a.K5', 'a.wav'], recordings);
               const listed = runNative(['--list', 'a.K5'], decoded.files);
               // the image read, a link in its row
               const [, fromRow] = await download(page, downloads, '#batch-body a.download[download="a.K5"]');
               if (!fromRow.equals(decoded.files['a.K5'])) found.push('the row\'s a.K5 is not --decode\'s');
               const [, zippedRecordings] = await download(page, downloads, '#download-all');
               const inZip = unzipSync(new Uint8Array(zippedRecordings));
               expectEqual(found, 'the recordings\' zip', Object.keys(inZip).sort(), ['a.K5', 'a.wav.txt', 'vide.wav.txt']);
               if (!Buffer.from(inZip['a.K5'] || []).equals(decoded.files['a.K5'])) found.push('a.K5 in the zip is not --decode\'s');
               if (Buffer.from(inZip['a.wav.txt'] || []).toString() !== decoded.console + listed.console) found.push('a.wav.txt is not the command\'s lines');
               await checkState(page, 'many-recordings', found);
               // a folder of recordings: a tape each, without the box checked
               await page.click('#each-recording');
               const recordedFolder = path.join(directory, 'enregistrements');
               fs.mkdirSync(recordedFolder);
               for (const [file, bytes] of Object.entries(recordings)) fs.writeFileSync(path.join(recordedFolder, file), bytes);
               await afterRun(page, async () => (await page.$('#pick-folder')).uploadFile(recordedFolder));
               expectEqual(found, 'a folder of recordings', (await table()).map((row) => row[0]), ['a.wav', 'vide.wav']);
               fs.rmSync(recordedFolder, {recursive: true});
               for (const file of Object.keys(recordings)) fs.rmSync(path.join(directory, file));
             });

  await flow(browser, requestLog, 'playing to an MO5: the file and block playing where the decoder hears them, a chosen start, a stop after each file',
             async (page, downloads, found) => {
               await makeSound(page, directory, 'JEU.K5');
               // each block's stretch of the sound holds the time where the decoder, reading the
               // command's WAV, hears it start
               const wav = runNative(['--wav', 'JEU.WAV', 'JEU.K5'], {'JEU.K5': allFiles['JEU.K5']}).files['JEU.WAV'];
               const heard = runNative(['--decode', 'JEU2.K5', 'JEU.WAV'], {'JEU.WAV': wav}).console;
               const times = Array.from(heard.matchAll(/^ {2}bloc \d+, .+, a (\d+):(\d\d\.\d): /gm), ([, m, s]) => Number(m) * 60 + Number(s));
               const shownAt = async (seconds) => page.evaluate(async (at) => {
                 const audio = document.getElementById('audio');
                 audio.currentTime = at;
                 await new Promise((resolve) => audio.addEventListener('seeked', resolve, {once: true}));
                 return document.getElementById('now-playing').textContent;
               }, seconds);
               const said = [];
               // (the decoder's times are to the tenth, the block after its leader: a little before)
               for (const time of times) said.push(await shownAt(time - 0.04));
               expectEqual(found, 'at each block the decoder hears', said, [
                 'LOADER.BAS, bloc 1 sur 3', 'LOADER.BAS, bloc 2 sur 3', 'LOADER.BAS, bloc 3 sur 3',
                 'JEU.BIN, bloc 1 sur 5', 'JEU.BIN, bloc 2 sur 5', 'JEU.BIN, bloc 3 sur 5', 'JEU.BIN, bloc 4 sur 5', 'JEU.BIN, bloc 5 sur 5',
               ]);
               const between = await shownAt((times[2] + times[3]) / 2 + 1);
               if (!/^Pause\u00a0: le MO5 travaille, .* avant JEU\.BIN$/.test(between)) found.push(`between the files: ${between}`);
               // started at the second file: the sound is at its header block
               await page.select('#start-at', '1');
               await page.waitForFunction(() => document.getElementById('now-playing').textContent === 'JEU.BIN, bloc 1 sur 5', {timeout: 5000})
                   .catch(() => found.push('started at JEU.BIN, the page does not say so'));
               // stopped after the first file, until Continuer
               await page.click('#stop-each');
               await page.evaluate(async (at) => {
                 const audio = document.getElementById('audio');
                 audio.currentTime = at;
                 await new Promise((resolve) => audio.addEventListener('seeked', resolve, {once: true}));
                 await audio.play();
               }, times[2] - 0.3);
               await page.waitForFunction(() => !document.getElementById('go-on-row').hidden, {timeout: 20000});
               const state = await page.evaluate(() => ({paused: document.getElementById('audio').paused, focused: document.activeElement.id}));
               expectEqual(found, 'after the first file', state, {paused: true, focused: 'go-on'});
               await checkState(page, 'playing-stopped', found);
               await page.click('#go-on');
               if (await page.$eval('#audio', (audio) => audio.paused)) found.push('Continuer did not go on');
               await page.evaluate(() => document.getElementById('audio').pause());
             });

  await flow(browser, requestLog, 'a new job clears the last one\'s results at once: no sound, table or text of the tape before',
             async (page, downloads, found) => {
               await makeSound(page, directory, 'ABIME.K7');
               await afterRun(page, () => page.click('#listing-programs button'), 'basicRuns');
               // picked as the file input gives it; looked at before the new job's first run ends
               const shown = () => page.evaluate(async (base64) => {
                 const transfer = new DataTransfer();
                 transfer.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], 'bonjour.bas'));
                 const input = document.getElementById('pick');
                 input.files = transfer.files;
                 input.dispatchEvent(new Event('change'));
                 await new Promise((resolve) => setTimeout(resolve, 0));
                 const visible = (id) => !document.getElementById(id).closest('[hidden]');
                 return {
                   title: document.getElementById('job-title').textContent,
                   verdict: document.getElementById('job-verdict').textContent,
                   runs: document.querySelectorAll('#runs .run-result').length,
                   shown: ['listing', 'basic', 'sound', 'play'].filter(visible),
                   audio: document.getElementById('audio').getAttribute('src'),
                 };
               }, fixtures['bonjour.bas'].toString('base64'));
               let during = null;
               await afterRun(page, async () => {
                 during = await shown();
               });
               expectEqual(found, 'while the new job runs', during, {
                 title: 'Résultat\u00a0: l’image d’un fichier', verdict: 'brelkom travaille…', runs: 0,
                 shown: [], audio: null,
               });
               await page.waitForFunction(() => document.querySelectorAll('#runs .run-result').length === 1);
               const verdict = await page.$eval('#job-verdict', (e) => e.textContent);
               expectEqual(found, 'the verdict', verdict, 'Image prête\u00a0: BONJOUR.K5.');
               await checkState(page, 'new-job', found);
               // an image read sets the list aside, and says so; its undo brings the list back
               await pick(page, directory, ['JEU.K5']);
               const aside = await page.$eval('#input-list .undo-row', (e) => e.textContent);
               if (!aside.startsWith('La liste (1\u00a0fichier) a été mise de côté.')) found.push(`the list set aside: ${aside}`);
               await afterRun(page, () => page.click('#undo'));
               expectEqual(found, 'the list back', await rowStates(page), ['bonjour.bas:converted']);
             });

  await flow(browser, requestLog, 'an exception in the module is caught: memory that runs out is told as such, and the module goes on',
             async (page, downloads, found) => {
               await pick(page, directory, ['bonjour.bas']);
               const [worker] = page.workers();
               // room for 3.5 GB asked of the module: its allocation throws std::bad_alloc
               const asked = await worker.evaluate(async () => {
                 const module = await brelkom;
                 const inputs = new module.Inputs();
                 const room = inputs.add('grand.bin', 3.5e9);
                 inputs.delete();
                 return room;
               });
               if (asked !== false) found.push(`room for 3.5 GB: ${asked}`);
               // the same worker still runs the command
               await afterRun(page, () => page.click('#output-cassette'));
               if (page.workers()[0] !== worker) found.push('the worker was replaced');
               await compareRuns(page, downloads, allFiles, found);
             });

  await flow(browser, requestLog, 'Retirer and Vider la liste, undone where the row was, for as long as the list is unchanged',
             async (page, downloads, found) => {
    await pick(page, directory, ['bonjour.bas', 'jeu.bin', 'musique.bin']);
    await afterRun(page, () => page.click('button[aria-label="Retirer jeu.bin"]'));
    expectEqual(found, 'after Retirer', await rowStates(page), ['bonjour.bas:converted', 'musique.bin:converted']);
    // the undo in the removed row's place, under the focus, and named
    const undoAt = () => page.evaluate(() => ({
      at: Array.from(document.getElementById('input-list').children).findIndex((row) => row.querySelector('#undo')),
      focused: document.activeElement.id,
      name: document.getElementById('undo')?.getAttribute('aria-label'),
    }));
    expectEqual(found, 'the undo', await undoAt(), {at: 1, focused: 'undo', name: 'Annuler le retrait de jeu.bin'});
    await checkState(page, 'removed-undo-offered', found);
    await afterRun(page, () => page.click('#undo'));
    expectEqual(found, 'after Annuler', (await rowStates(page)).map((r) => r.split(':')[0]),
                ['bonjour.bas', 'jeu.bin', 'musique.bin']);
    // a change of the list ends the undo
    await afterRun(page, () => page.click('button[aria-label="Retirer jeu.bin"]'));
    await afterRun(page, () => page.click('button[aria-label="Descendre bonjour.bas"]'));
    if (await page.$('#undo')) found.push('the undo stays after the list changed');
    await page.click('#clear');
    expectEqual(found, 'after Vider la liste', await rowStates(page), []);
    const focused = await page.evaluate(() => document.activeElement.id);
    if (focused !== 'undo') found.push(`after Vider la liste the focus is on "${focused}"`);
    await afterRun(page, () => page.keyboard.press('Enter'));
    expectEqual(found, 'after Annuler', (await rowStates(page)).map((r) => r.split(':')[0]),
                ['musique.bin', 'bonjour.bas']);
    await compareRuns(page, downloads, allFiles, found);
  });

  await flow(browser, requestLog, 'touch targets at 375 px: 44×44 px at least, 8 px apart', async (page, downloads, found) => {
    await page.setViewport({width: 375, height: 812, isMobile: true, hasTouch: true});
    await page.reload({waitUntil: 'load'});
    await pick(page, directory, ['bonjour.bas', 'jeu.bin']);
    await chooseCassette(page);
    await afterRun(page, () => page.click('button[aria-label="Retirer jeu.bin"]'));
    const faults = [];
    faults.push(...await targetFaults(page));
    // one image a file: the choice of the image to play, the zip
    await afterRun(page, () => page.click('#output-each'));
    await afterRun(page, () => page.click('#undo'));
    faults.push(...await targetFaults(page));
    // an image: its table, the text of its program, its sound, the command's lines open
    await pick(page, directory, ['JEU.K5']);
    await afterRun(page, () => page.click('#listing-programs button'), 'basicRuns');
    await afterRun(page, () => page.click('#listing-extract button'), 'extractRuns');
    await afterRun(page, () => page.click('#make-sound'), 'soundRuns');
    await page.$$eval('details', (all) => all.forEach((details) => { details.open = true; }));
    faults.push(...await targetFaults(page));
    await checkState(page, 'phone-image', found);
    // many tapes: their table, one in detail
    await pick(page, directory, ['JEU.K5', 'ABIME.K7']);
    await page.click('#batch-body button[aria-label="Détail de ABIME.K7"]');
    if (!(await page.$eval('#sound-image-row', (e) => e.hidden))) found.push('the images of the job before are offered to play');
    faults.push(...await targetFaults(page));
    await checkState(page, 'phone-many-images', found);
    found.push(...faults);
    const fits = await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth);
    if (!fits) found.push('the page is wider than the screen');
    await checkState(page, 'phone-list', found);
    await page.emulateMediaFeatures([{name: 'prefers-color-scheme', value: 'dark'}]);
    await checkState(page, 'phone-list-dark', found);
  });
}

// Recording from the line input, through Chromium's fake capture device playing a WAV: the sound
// --wav makes of JEU.K5 gives an image of the tape's files and blocks, and the page's run is
// --decode's on the samples it offers to keep; silence, the control, gives no image and says so; a
// refused input is said in French.
async function recordFlows(directory, allFiles, requestLog) {
  const sound = runNative(['--wav', 'JEU.WAV', 'JEU.K5'], {'JEU.K5': allFiles['JEU.K5']}).files['JEU.WAV'];
  const silence = Buffer.from(sound.subarray(0, 44 + 2 * 44100 * 6));
  silence.fill(0, 44);
  silence.writeUInt32LE(silence.length - 8, 4);
  silence.writeUInt32LE(silence.length - 44, 40);
  const listed = (image) => runNative(['--list', 'X.K5'], {'X.K5': image}).console.split('\n').slice(0, -2);
  const takes = [
    ['recording a tape from the line input: the tape\'s blocks, and --decode\'s run on the samples kept', 'bande.wav', sound],
    ['control: recording silence gives no block, and says so', 'silence.wav', silence],
  ];
  for (const [title, name, bytes] of takes) {
    const file = path.join(directory, name);
    fs.writeFileSync(file, bytes);
    const seconds = bytes.readUInt32LE(40) / bytes.readUInt32LE(28);
    const browser = await launchBrowser(['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream',
                                         `--use-file-for-fake-audio-capture=${file}%noloop`, '--autoplay-policy=no-user-gesture-required']);
    try {
      await flow(browser, requestLog, title, async (page, downloads, found) => {
        await page.click('#record');
        await page.waitForSelector('#record-live:not([hidden])', {timeout: kTimeout});
        await page.waitForFunction((wanted) => parseFloat(document.getElementById('record-time').textContent.replace(',', '.')) > wanted,
                                   {timeout: kTimeout}, seconds + 1);
        // the blocks heard so far, said while it records
        const live = await page.$eval('#record-blocks', (e) => e.textContent);
        if (!(bytes === silence ? /^0\u00a0bloc entendu\.$/ : /^\d+\u00a0blocs entendus, le dernier\u00a0: /).test(live)) {
          found.push(`while recording: ${JSON.stringify(live)}`);
        }
        await checkState(page, `recording-${name}`, found);
        await afterRun(page, () => page.click('#record'), 'decodeRuns');
        const [, kept] = await download(page, downloads, '#record-download');
        const decoded = await compareView(page, downloads, '#runs .run-result:nth-child(1)', {'enregistrement.wav': kept}, found);
        const verdict = await page.$eval('#job-verdict', (e) => e.textContent);
        if (bytes === silence) {
          if (decoded.files['enregistrement.K5'] || !/^Aucune image/.test(verdict)) found.push(`silence: the verdict ${verdict}`);
        } else {
          await page.waitForFunction(() => document.querySelectorAll('#runs .run-result').length === 2, {timeout: kTimeout});
          const image = decoded.files['enregistrement.K5'];
          if (!image) {
            found.push('no image recorded');
          } else {
            expectEqual(found, 'the recorded image\'s --list', listed(image), listed(allFiles['JEU.K5']));
            await compareView(page, downloads, '#runs .run-result:nth-child(2)', {'enregistrement.K5': image}, found);
          }
          if (!/^Enregistrement lu sans bloc abîmé.*Image entière/.test(verdict)) found.push(`the verdict: ${verdict}`);
        }
        await checkState(page, `recorded-${name}`, found);
      });
    } finally {
      await browser.close();
    }
  }
  const refusing = await launchBrowser(['--use-fake-device-for-media-stream', '--deny-permission-prompts']);
  try {
    await flow(refusing, requestLog, 'recording refused: said in French', async (page, downloads, found) => {
      await page.click('#record');
      await page.waitForSelector('#record-error:not([hidden])', {timeout: kTimeout});
      const said = await page.$eval('#record-error', (e) => e.textContent);
      if (!/^Enregistrement refusé/.test(said)) found.push(`said: ${said}`);
      await checkState(page, 'record-refused', found);
    });
  } finally {
    await refusing.close();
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
  const only = process.env.BRELKOM_ONLY;
  // a page that fails as it loads (two modules declaring one name, say) fails every case: said once
  const loaded = await openPage(browser, pageFile);
  await loaded.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 200)));
  await loaded.page.close();
  if (loaded.errors.length > 0) {
    console.log(`not ok - the page loads without an error: ${loaded.errors.join('; ')}`);
    await browser.close();
    process.exit(1);
  }
  try {
    let control = null;
    for (const testCase of cases) {
      if (only && !testCase.id.includes(only)) continue;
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
    } else if (!only) {
      report(
          'not ok', 'control: one byte changed in the expected image is seen', 'no run to alter');
    }

    if (!only || process.env.BRELKOM_FLOW) {
      await flows(browser, directory, allFiles, requestLog);
      await recordFlows(directory, allFiles, requestLog);
    }

    // a state of its own: an image and a nanoreseau file at once
    const {page, requests} = await openPage(browser, pageFile);
    requestLog.push(requests);
    await page.setViewport({width: 1000, height: 800});
    const input = await page.$('#pick');
    await input.uploadFile(path.join(directory, 'JEU.K5'), path.join(directory, 'bonjour.bas'));
    await page.waitForSelector('#choose-error:not([hidden])', {timeout: kTimeout})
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
