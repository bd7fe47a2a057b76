// The sound of an image, to play into a real MO5: made by the command in its own worker, so that
// a new image can stop it.
import {Bridge, CallFailure} from './bridge.js';
import {$, countRun, letGo, objectUrl, say, setBusy} from './dom.js';
import {failureText} from './failures.js';
import {formatBytes, formatDuration, french} from './text.js';

let soundBridge = null;
let image = null;  // {name, blob}: the image the sound would be of
let showRun = null;

// `source` is the worker's script; `show(prefix, argumentList, result)` shows the command's run.
export function setUpSound(source, show) {
  soundBridge = new Bridge(source);
  showRun = show;
  $('make-sound').addEventListener('click', () => makeSound());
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
    if (sound) offer(sound, soundName);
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
