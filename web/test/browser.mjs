// Headless Chromium for the page's tests and benchmark: Debian's /usr/bin/chromium, a profile of
// its own, and every request the page makes counted.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

export const chromiumPath = process.env.BRELKOM_CHROMIUM || '/usr/bin/chromium';

// `extra`: more switches, such as a fake capture device's
export async function launchBrowser(extra = []) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'brelkom-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`, ...extra
  ];
  // Chromium refuses to run as root with its sandbox
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  // in a UTF-8 locale whatever the caller's: Chromium takes the names of the files it is given
  // (the tests' UTF-8 names, accented ones included) by the locale's character set
  const env = {...process.env, LC_ALL: 'C.UTF-8'};
  const browser =
      await puppeteer.launch({executablePath: chromiumPath, headless: true, args, env});
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, {recursive: true, force: true, maxRetries: 5});
  };
  return browser;
}

// Opens the page from file:// in a new tab. Every request is recorded; any but the page's own
// file and data: or blob: URLs is blocked, and listed in `foreign`.
export async function openPage(browser, pageFile, downloads) {
  const page = await browser.newPage();
  const pageUrl = `file://${path.resolve(pageFile)}`;
  const requests = {all: [], foreign: []};
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    const url = request.url();
    requests.all.push(url.slice(0, 80));
    if (url === pageUrl || url.startsWith('data:') || url.startsWith('blob:')) {
      request.continue();
    } else {
      requests.foreign.push(url);
      request.abort();
    }
  });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  if (downloads) {
    const cdp = await page.createCDPSession();
    await cdp.send(
        'Browser.setDownloadBehavior',
        {behavior: 'allow', downloadPath: downloads, eventsEnabled: true});
    page.downloadSession = cdp;
  }
  await page.goto(pageUrl, {waitUntil: 'load'});
  return {page, requests, errors};
}
