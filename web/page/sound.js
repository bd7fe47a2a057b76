// The sound of an image, to play into a real MO5: made by the command in its own worker, so that
// a new image can stop it.
import {Bridge, CallFailure} from './bridge.js';
import {$, countRun, letGo, objectUrl, say, setBusy} from './dom.js';
import {failureText} from './failures.js';
import {formatBytes, formatDuration, formatTime, french} from './text.js';

let soundBridge = null;
let image = null;  // {name, blob}: the image the sound would be of
let showRun = null;

// `source` is the worker's script; `show(prefix, argumentList, result)` shows the command's run.
export function setUpSound(source, show) {
  soundBridge = new Bridge(source);
  showRun = show;
  $('make-sound').addEventListener('click', () => makeSound());
  setUpPlaying();
}

// The image to play, or none; the sound of the one before, if any, is let go, and its making
// stopped.
export function setImage(next, help) {
  soundBridge.stop();
  image = next;
  $('play').hidden = !image;
  $('sound').hidden = true;
  $('sound-run').hidden = true;
  say('sound-error', '');
  setBusy($('make-sound'), false);
  const audio = $('audio');
  audio.removeAttribute('src');
  audio.load();
  // a sound may weigh hundreds of megabytes: the old one goes with its image
  letGo('sound');
  timeline = null;
  if (image) {
    $('make-sound').textContent = `Préparer le son de ${image.name}`;
    $('load-help').replaceChildren(...help);
  }
}

async function makeSound() {
  const button = $('make-sound');
  if (!image || button.getAttribute('aria-busy')) return;
  const soundName = image.name.replace(/(\.[^.]*)?$/, '.WAV');
  const argumentList = ['--wav', soundName, image.name];
  const asked = image;
  setBusy(button, true);
  button.textContent = 'Préparation du son…';
  say('sound-error', '');
  try {
    const result = await soundBridge.call('run', {arguments: argumentList, files: {[image.name]: image.blob}});
    showRun(argumentList, result);
    const sound = result.files[soundName];
    if (sound) {
      showTimeline(result.report.played);
      offer(sound, soundName);
    }
  } catch (error) {
    if (!(error instanceof CallFailure) || error.failure.kind !== 'superseded') {
      say('sound-error', french('Le son n\'a pas pu être préparé : ') + failureText(error));
    } else {
      return;
    }
  } finally {
    if (asked === image) {
      setBusy(button, false);
      button.textContent = `Préparer le son de ${image.name}`;
    }
  }
  countRun('soundRuns');
}

function offer(sound, soundName) {
  const url = objectUrl('sound', sound, 'audio/wav');
  const audio = $('audio');
  $('duration').textContent = '…';
  audio.onloadedmetadata = () => {
    $('duration').textContent = formatDuration(audio.duration);
  };
  audio.src = url;
  const link = $('sound-download');
  link.href = url;
  link.download = soundName;
  link.textContent = `Télécharger ${soundName} (${formatBytes(sound.size)})`;
  $('sound').hidden = false;
}

// ---- playing to a real MO5: where the sound is, from the command's report of what it plays

let timeline = null;  // {blocks: [{file, type, start, end, index, of}], files: [{name, start, end}]}
let lastAt = 0;       // where the sound was when last followed
let seeking = false;  // moved by the user or the page, rather than played

function timelineOf(played) {
  const files = [];
  const blocks = [];
  for (const block of played) {
    if (block.file !== null && block.type === 0) files.push({name: block.file, start: block.start, end: block.end, blocks: 0});
    const file = files.at(-1);
    if (file && block.type !== null) {
      file.end = block.end;
      blocks.push({...block, index: ++file.blocks, file});
    }
  }
  return {blocks, files};
}

// Says which file and block plays, or the pause where the MO5 works, and the time left; stops
// after a file when asked to.
function follow() {
  const audio = $('audio');
  const at = audio.currentTime;
  const {blocks, files} = timeline;
  const playing = blocks.find((block) => block.start <= at && at < block.end);
  const next = blocks.find((block) => block.start > at);
  const now = playing ? `${playing.file.name}, bloc ${playing.index} sur ${playing.file.blocks}` :
      !next ? 'Fin de la cassette' :
      blocks[0] === next ? 'Amorce de la cassette' :
      french(`Pause : le MO5 travaille, ${formatTime(next.start - at)} avant ${next.file.name}`);
  // a screen reader hears each block, not each tick of the clock
  if (!playing || $('now-playing').textContent !== now) $('now-playing').textContent = now;
  $('time-left').textContent = Number.isFinite(audio.duration) ?
      `(reste ${formatDuration(Math.max(0, audio.duration - at))})` : '';
  // a file whose end the sound has just played through, not one sought past
  const done = files.find((file, index) => index + 1 < files.length && lastAt < file.end && file.end <= at);
  lastAt = at;
  if ($('stop-each').checked && done && !audio.paused && !seeking) {
    audio.pause();
    $('go-on-text').textContent = french(`${done.name} est joué. Quand le MO5 attend la suite ` +
        `(${files[files.indexOf(done) + 1].name}), Continuer.`);
    $('go-on-row').hidden = false;
    $('go-on').focus();
  }
}

function setUpPlaying() {
  const audio = $('audio');
  audio.addEventListener('play', () => {
    $('go-on-row').hidden = true;
  });
  audio.addEventListener('seeking', () => {
    seeking = true;
  });
  audio.addEventListener('seeked', () => {
    seeking = false;
    lastAt = audio.currentTime;
  });
  for (const event of ['timeupdate', 'seeked']) audio.addEventListener(event, () => timeline && follow());
  $('go-on').addEventListener('click', () => audio.play());
  $('start-at').addEventListener('change', () => {
    // at its header block's leader (a hundredth in: the player's clock falls on its samples)
    audio.currentTime = timeline.files[Number($('start-at').value)].start + 0.01;
  });
}

function showTimeline(played) {
  timeline = timelineOf(played);
  lastAt = 0;
  const {files} = timeline;
  $('start-at').replaceChildren(...files.map((file, index) =>
    new Option(`${file.name} (${formatTime(file.start)})`, String(index))));
  $('start-row').hidden = files.length < 2;
  $('stop-row').hidden = files.length < 2;
  $('go-on-row').hidden = true;
  $('now-playing').textContent = 'Prêt à jouer';
  $('time-left').textContent = '';
}
