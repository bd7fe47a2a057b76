// What the command said on each run: its command line, its lines as it printed them, its status
// in words, and the files it wrote to download; with several images, one zip of them all.
import {$, element, letGo, letGoOfAll, objectUrl} from './dom.js';
import {commandLine, count, formatBytes, french} from './text.js';

// The kind of each line the command printed, by the word it starts with.
export function linesOf(consoleText) {
  return consoleText.split(/(?<=\n)/).filter((line) => line !== '').map((text) => ({
    text,
    kind: text.startsWith('erreur:') ? 'error' : text.startsWith('attention:') ? 'warning' : 'plain',
  }));
}

// Shows `runs` ({argumentList, result}, result from the bridge's run) in order, and offers
// every file written; a zip of all of them when there are several, unless not to `zip`.
export function showRuns(runs, zip = true) {
  letGoOfAll('download');
  const shown = $('runs');
  shown.replaceChildren(...runs.map((run, index) => runView(run, `download-${index}`)));
  const images = runs.flatMap(({result}) => result.written.map((name) => [name, result.files[name]]));
  if (zip) offerZip(images);
}

// Adds `run` after those shown (the check of an image just read from recordings, say).
export function addRun(run) {
  const shown = $('runs');
  shown.append(runView(run, `download-${shown.children.length}`));
}

// Shows one run in the element `id` (the sound's, say), without a download.
export function showRunIn(id, run) {
  const view = runView({...run, result: {...run.result, written: []}}, id);
  $(id).replaceChildren(...view.childNodes);
  $(id).hidden = false;
}

export function hideRuns() {
  letGoOfAll('download');
  $('runs').replaceChildren();
  offerZip([]);
}

// One run as an element: its status in words, the files it wrote to download, then its command
// line and its lines as the command printed them, behind a disclosure. The URLs of its downloads
// are kept under `slot`.
export function runView({argumentList, result}, slot) {
  const lines = linesOf(result.console);
  const consoleView = element('pre', 'console', ...lines.map((line) => {
    const span = element('span', line.kind === 'plain' ? '' : `line-${line.kind}`, line.text);
    return span;
  }));
  const warned = lines.some((line) => line.kind === 'warning');
  const status = element('p', `status ${result.status === 0 ? (warned ? 'warned' : 'success') : 'failure'}`);
  status.dataset.status = String(result.status);
  const failure = result.report.failures[0];
  const damagedBlocks = result.report.decoded.filter((block) => block.state === 'damaged').length;
  status.textContent = french(
      result.status === 0 && damagedBlocks > 0 ?
          `⚠ Image écrite, mais ${count(damagedBlocks, 'bloc abîmé', 'blocs abîmés')} : à réenregistrer (statut de sortie 0)` :
      result.status === 0 ?
          `${warned ? '⚠ Fait, avec un avertissement' : '✓ Fait'} (statut de sortie 0)` :
          failure && failure.kind === 'imageDamaged' ?
          '✗ L\'image est abîmée (statut de sortie 1).' :
          '✗ brelkom a refusé (statut de sortie 1) : son message est dans ses lignes.');
  const lineCount = count(lines.length, 'ligne');
  const details = element(
      'details', 'console-details',
      element('summary', '', 'Lignes de ', element('code', '', commandLine(argumentList)),
              ` (${lineCount})`),
      consoleView);
  const view = element('article', 'run-result', status);
  view.dataset.arguments = JSON.stringify(argumentList);
  for (const name of result.written) {
    const blob = result.files[name];
    const link = element('a', 'button download', `Télécharger ${name} (${formatBytes(blob.size)})`);
    link.href = objectUrl(`${slot}-${name}`, blob, 'application/octet-stream');
    link.download = name;
    view.append(element('p', 'download-row', link));
  }
  view.append(details);
  return view;
}

// One zip of every image (or file), made by fflate (inlined in the page); stored rather than
// compressed past a few megabytes, where compressing would make the page wait.
const zipping = new Map();  // by link: the zip it last asked for
// `files` ([name, Blob]) in `zipName`, each counted as a `word`, offered by the link `id` (in its
// row, `${id}-row`); fewer than two files, none.
export async function offerZip(images, zipName = 'images.zip', word = 'image', id = 'download-all') {
  const row = $(`${id}-row`);
  row.hidden = true;
  letGo(`zip-${id}`);
  const mine = (zipping.get(id) || 0) + 1;
  zipping.set(id, mine);
  if (images.length < 2) return;
  const entries = {};
  let total = 0;
  for (const [name, blob] of images) {
    // two files that give one image name (jeu.bas, jeu.bin): both images are kept, the later
    // one named as a browser names a second download of one name, JEU (2).K5
    let entry = name;
    for (let copy = 2; entry in entries; copy++) entry = name.replace(/(\.[^.]*)?$/, ` (${copy})$1`);
    entries[entry] = new Uint8Array(await blob.arrayBuffer());
    total += blob.size;
  }
  if (mine !== zipping.get(id)) return;
  const zipped = fflate.zipSync(entries, {level: total < (4 << 20) ? 6 : 0});
  const link = $(id);
  link.href = objectUrl(`zip-${id}`, new Blob([zipped], {type: 'application/zip'}));
  link.download = zipName;
  link.textContent = french(`Tout télécharger : ${count(Object.keys(entries).length, word)} dans ${zipName} (${formatBytes(zipped.length)})`);
  row.hidden = false;
}
