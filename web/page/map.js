// A map of the tape: pictures of where its files, blocks and what stands outside them lie, each
// with the same facts in a table for those who do not see it.
import {$, element} from './dom.js';
import {blockName, blockTimes} from './decode.js';
import {count, formatTime, french} from './text.js';

const kSvg = 'http://www.w3.org/2000/svg';
const kWidth = 1000;

function svg(tag, attributes, ...children) {
  const made = document.createElementNS(kSvg, tag);
  for (const [name, value] of Object.entries(attributes)) made.setAttribute(name, String(value));
  made.append(...children);
  return made;
}

// A picture of `height` with its one-line description; the facts are in the table beside it.
function picture(height, label, ...children) {
  return svg('svg', {viewBox: `0 0 ${kWidth} ${height}`, role: 'img', 'aria-label': label,
                     class: 'tape-map', preserveAspectRatio: 'none'}, ...children);
}

const box = (x, width, y, height, className, title) =>
  svg('rect', {x, y, width: Math.max(2, width), height, class: className}, svg('title', {}, title));

// An image's map, from its listing and its blocks ({start, end, type}): one bar from its first
// byte to its last; each file from its header to what follows it, whole or damaged; the notes;
// each damage where it is; under them, each block, damaged where a damage lies in it.
export function showImageMap(listing, blocks, imageSize) {
  const x = (offset) => offset / Math.max(1, imageSize) * kWidth;
  const starts = listing.rows.filter((row) => row.kind !== 'damage').map((row) => row.offset).sort((a, b) => a - b);
  const end = (offset) => starts.find((start) => start > offset) ?? imageSize;
  const shapes = listing.rows.map((row) => {
    if (row.kind === 'file') {
      return box(x(row.offset), x(end(row.offset)) - x(row.offset), 4, 32, row.damaged ? 'damaged' : 'clean', row.name);
    }
    if (row.kind === 'note') return box(x(row.offset), x(row.length), 4, 32, 'outside', row.text);
    return box(x(row.offset) - 2, 4, 0, 40, 'damage', row.text);
  });
  const damages = listing.rows.filter((row) => row.kind === 'damage').map((row) => row.offset);
  const kTypes = ['en-tête', 'données'];
  shapes.push(...blocks.map((block) => box(x(block.start), x(block.end) - x(block.start), 42, 14,
      `block ${damages.some((at) => block.start <= at && at < block.end) ? 'damaged' : 'clean'}`,
      `bloc ${kTypes[block.type] || (block.type === 255 ? 'de fin' : block.type)}, octet ${block.start.toLocaleString('fr-FR')}`)));
  const label = french(`Carte de l'image : ${count(listing.files.length, 'fichier')}, ${count(blocks.length, 'bloc')}, ${
    count(listing.rows.filter((row) => row.kind === 'note').length, 'note')}, ${
    count(listing.damages, 'défaut')} ; la table ci-dessous en donne chaque place.`);
  $('map').replaceChildren(element('h3', '', 'Carte de l’image'), picture(58, label, ...shapes), legend());
  $('map').hidden = false;
}

// How long the tape runs, in `take`, from `block` to the next block heard there.
function lengthIn(blocks, index, take, takeSeconds) {
  const start = blocks[index].seconds[take];
  const next = blocks.slice(index + 1).find((block) => block.seconds[take] !== null);
  return (next ? next.seconds[take] : takeSeconds) - start;
}

const kStates = {clean: 'bon', repaired: 'réparé', damaged: 'abîmé'};

// The map of recordings read into a tape, from the command's blocks (report.decoded) and the
// takes ({name, seconds, levels}): each take's blocks on its time, its level under them; then
// the blocks to record again, shortest first, and every block in a table with its time in each
// take.
export function showRecordingMap(blocks, takes) {
  const pictures = takes.map((take, t) => {
    const x = (seconds) => seconds / Math.max(1e-9, take.seconds) * kWidth;
    const shapes = blocks.flatMap((block, index) => {
      if (block.seconds[t] === null) return [];
      const start = block.seconds[t];
      return [box(x(start), x(lengthIn(blocks, index, t, take.seconds)), 0, 30, block.state,
                  `${blockName(block)} ${formatTime(start)}`)];
    });
    const step = kWidth / take.levels.length;
    const loudest = Math.max(...take.levels) || 1;
    const level = Array.from(take.levels, (value, i) => `${(i * step).toFixed(1)},${(78 - value / loudest * 40).toFixed(1)}`);
    const missing = blocks.filter((block) => block.seconds[t] === null).length;
    const label = french(`${take.name} : ${formatTime(take.seconds)}, ${count(blocks.length - missing, 'bloc')}${
      missing > 0 ? `, ${count(missing, 'bloc absent', 'blocs absents')}` : ''} ; son niveau dessous.`);
    return element('figure', '', element('figcaption', '', `${take.name}, ${formatTime(take.seconds)}`),
                   picture(80, label, ...shapes, svg('polyline', {points: level.join(' '), class: 'level'})));
  });
  const again = blocks.map((block, index) => ({block, index})).filter(({block}) => block.state === 'damaged')
      .map(({block, index}) => {
        const take = block.seconds.findIndex((start) => start !== null);
        return {block, length: take < 0 ? 0 : lengthIn(blocks, index, take, takes[take].seconds)};
      }).sort((a, b) => a.length - b.length);
  const list = again.length === 0 ? [] : [
    element('h3', '', 'À réenregistrer, les plus courts d’abord'),
    element('ol', 'record-again', ...again.map(({block, length}) => element('li', '',
        `${blockName(block)}${french(' : vers')} ${blockTimes(block)} (${formatTime(length)} de bande)`))),
  ];
  const head = element('tr', '', ...['Bloc', 'État', ...takes.map((take) => take.name)].map((text) => {
    const cell = element('th', '', text);
    cell.scope = 'col';
    return cell;
  }));
  const rows = blocks.map((block) => element('tr', block.state,
      element('td', '', blockName(block)), element('td', '', block.state === 'repaired' ? `réparé (${block.reading})` : kStates[block.state]),
      ...block.seconds.map((start) => element('td', 'number', start === null ? 'absent' : formatTime(start)))));
  const table = element('div', 'table-scroll', element('table', '', element('thead', '', head), element('tbody', '', ...rows)));
  table.tabIndex = 0;
  table.setAttribute('role', 'region');
  table.setAttribute('aria-label', 'Table des blocs de la cassette');
  $('map').replaceChildren(element('h3', '', 'Carte des enregistrements'), ...pictures, legend(), ...list, table);
  $('map').hidden = false;
}

function legend() {
  return element('p', 'map-legend', ...[['clean', 'entier'], ['repaired', 'réparé'], ['damaged', 'abîmé'], ['outside', 'hors fichier']]
      .map(([state, word]) => element('span', '', element('span', `swatch ${state}`), word)));
}

export function hideMap() {
  $('map').hidden = true;
  $('map').replaceChildren();
}
