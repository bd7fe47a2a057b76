// The page's speed, in headless Chromium, against the native command's whole run:
//
//   node web/bench.mjs [PAGE] [BRELKOM] [RUNS]
//
// For each input (a 48 KiB program, and the largest data a nanoreseau file holds, 16 MiB) it
// times RUNS times (default 21) the page from the pick (the file input's change event) to its
// download link, and the native command's whole run on the same file in a directory of its own,
// alternately, and prints the medians. It also prints the page's size. Budgets: the 48 KiB
// program under 100 ms, 16 MiB within twice the native run, the page within 400 KB.
import {spawnSync} from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {launchBrowser, openPage} from './test/browser.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const pageFile = path.resolve(process.argv[2] || path.join(root, 'build-web', 'brelkom.html'));
const brelkom = path.resolve(process.argv[3] || path.join(root, 'build', 'brelkom'));
const runCount = Math.max(5, Number(process.argv[4] || 21));

const inputs = [
  {
    label: '48 KiB program',
    name: 'prog.bas',
    fileType: 0,
    mode: 255,
    size: 48 * 1024,
    budget: 'under 100 ms'
  },
  {
    label: '16 MiB data',
    name: 'gros.bin',
    fileType: 2,
    mode: 0,
    size: 0xffffff - 128,
    budget: 'at most 2x native'
  },
];

// A nanoreseau file of `size` bytes of data, by the project's builder (scripts/nanoreseau.py).
function nanoreseauFile(directory, input) {
  const data = path.join(directory, 'data');
  fs.writeFileSync(data, crypto.randomBytes(input.size));
  const built = spawnSync(
      'python3',
      [
        path.join(root, 'scripts', 'nanoreseau.py'), String(input.fileType), String(input.mode),
        data
      ],
      {maxBuffer: 64 << 20});
  if (built.status !== 0) throw new Error(built.stderr.toString());
  fs.rmSync(data);
  const file = path.join(directory, input.name);
  fs.writeFileSync(file, built.stdout);
  return file;
}

function nativeRun(directory, name) {
  const start = performance.now();
  const result = spawnSync(brelkom, [name], {cwd: directory, stdio: 'ignore'});
  const elapsed = performance.now() - start;
  if (result.status !== 0) throw new Error(`brelkom ${name}: status ${result.status}`);
  return elapsed;
}

// Marks, in the page, the moment of each pick and of each new download link.
function instrument() {
  window.brelkomBench = {picked: 0, linked: []};
  window.addEventListener('change', () => {
    window.brelkomBench.picked = performance.now();
  }, true);
  document.addEventListener('DOMContentLoaded', () => {
    const runs = document.getElementById('runs');
    new MutationObserver(() => {
      if (runs.querySelector('a.download')) {
        window.brelkomBench.linked.push(performance.now() - window.brelkomBench.picked);
      }
    }).observe(runs, {childList: true});
  });
}

async function pageRun(page, file) {
  const before = await page.evaluate(() => window.brelkomBench.linked.length);
  const input = await page.$('#pick');
  await input.uploadFile(file);
  await page.waitForFunction(
      (count) => window.brelkomBench.linked.length > count, {timeout: 60000}, before);
  return page.evaluate(() => window.brelkomBench.linked.at(-1));
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'brelkom-bench-'));
  const browser = await launchBrowser();
  try {
    console.log(`${os.cpus().length} cores, ${runCount} runs per input, Chromium ${
        await browser.version()}`);
    console.log(
        '| input | page, pick to download link (median) | native whole run (median) | ' +
        'page/native | budget |');
    console.log('|---|---|---|---|---|');
    for (const input of inputs) {
      const file = nanoreseauFile(work, input);
      const {page} = await openPage(browser, pageFile);
      await page.evaluateOnNewDocument(instrument);
      await page.reload({waitUntil: 'load'});
      // one run each to warm up: the worker's module compiled, the file in the page cache
      await pageRun(page, file);
      nativeRun(work, input.name);
      const times = {page: [], native: []};
      for (let run = 0; run < runCount; run++) {
        times.page.push(await pageRun(page, file));
        times.native.push(nativeRun(work, input.name));
      }
      await page.close();
      const [pageTime, nativeTime] = [median(times.page), median(times.native)];
      console.log(
          `| ${input.label} | ${pageTime.toFixed(1)} ms | ${nativeTime.toFixed(1)} ms | ` +
          `${(pageTime / nativeTime).toFixed(2)} | ${input.budget} |`);
    }
  } finally {
    await browser.close();
    fs.rmSync(work, {recursive: true, force: true});
  }
  console.log(`page: ${fs.statSync(pageFile).size} bytes (budget 400000)`);
}

await main();
