// A cassette recorded in the page, from the line or microphone input: raw (no echo cancelling,
// noise suppression or gain control), the samples taken as the input gives them at the audio
// context's rate, then read by the command's decoder as any recording (see decode.js).
import {blockName, decodeSamples, decoding} from './decode.js';
import {$, objectUrl, say} from './dom.js';
import {count, formatTime, french} from './text.js';

export const kRecordingName = 'enregistrement.wav';

// Hands each block of samples of the first channel to the page, as it comes.
const kCapture = `registerProcessor('brelkom-capture', class extends AudioWorkletProcessor {
  process([input]) {
    if (input[0]) this.port.postMessage(input[0].slice());
    return true;
  }
});`;

let taking = null;  // {stream, context, chunks, length, loudest, timer, next: seconds of the next reading}

// What getUserMedia's failure means, in French.
function refusal(error) {
  const name = error && error.name;
  if (name === 'NotAllowedError' || name === 'SecurityError') {
    return 'Enregistrement refusé : le navigateur n\'a pas permis l\'accès à l\'entrée son. ' +
           'Autorisez le micro pour cette page (icône près de l\'adresse), puis réessayez.';
  }
  if (name === 'NotFoundError' || name === 'OverconstrainedError') {
    return 'Aucune entrée son : branchez la sortie du magnétophone sur l\'entrée ligne ou micro ' +
           'de l\'ordinateur, puis réessayez.';
  }
  if (name === 'NotReadableError') {
    return 'L\'entrée son est prise par un autre programme : fermez-le, puis réessayez.';
  }
  return 'L\'entrée son n\'a pas pu s\'ouvrir dans ce navigateur.';
}

// The node that takes the samples: an AudioWorklet, or a ScriptProcessor where there is none.
async function captureNode(context, take) {
  try {
    await context.audioWorklet.addModule(`data:text/javascript,${encodeURIComponent(kCapture)}`);
    const node = new AudioWorkletNode(context, 'brelkom-capture', {numberOfOutputs: 0});
    node.port.onmessage = (event) => take(event.data);
    return node;
  } catch {
    const node = context.createScriptProcessor(4096, 1, 1);
    node.onaudioprocess = (event) => take(event.inputBuffer.getChannelData(0).slice());
    node.connect(context.destination);
    return node;
  }
}

async function start() {
  say('record-error', '');
  let stream;
  try {
    stream = await navigator.mediaDevices.getUserMedia(
        {audio: {echoCancellation: false, noiseSuppression: false, autoGainControl: false}});
  } catch (error) {
    say('record-error', french(refusal(error)));
    return;
  }
  // the input's own rate, where the browser takes it: nothing resampled between them
  const rate = stream.getAudioTracks()[0].getSettings().sampleRate;
  let context;
  try {
    context = new AudioContext(rate ? {sampleRate: rate} : {});
  } catch {
    context = new AudioContext();
  }
  const now = {stream, context, chunks: [], length: 0, loudest: 0, timer: 0, next: 5};
  const node = await captureNode(context, (samples) => {
    now.chunks.push(samples);
    now.length += samples.length;
    for (const sample of samples) now.loudest = Math.max(now.loudest, Math.abs(sample));
  });
  context.createMediaStreamSource(stream).connect(node);
  taking = now;
  now.timer = setInterval(() => {
    $('record-time').textContent = formatTime(now.length / context.sampleRate);
    $('record-level').value = Math.min(1, now.loudest);
    now.loudest = 0;
    const seconds = now.length / context.sampleRate;
    // the blocks heard so far, read again from the start at longer and longer intervals (a fifth
    // of the time recorded at least, so that all the readings cost a few of the last), and never
    // in the place of another reading
    if (seconds >= now.next && !decoding()) {
      now.next = Infinity;
      heard(now, seconds);
    }
  }, 200);
  $('record').textContent = french('Arrêter l\'enregistrement');
  $('record-download-row').hidden = true;
  $('record-blocks').textContent = '';
  $('record-live').hidden = false;
  say('record-state', french('Enregistrement en cours : lancez la lecture de la cassette.'));
}

// Says the blocks heard in what `now` has recorded, `seconds` of it.
async function heard(now, seconds) {
  const decoded = await decodeSamples([{name: kRecordingName, samples: joined(now), sampleRate: now.context.sampleRate,
                                        channels: 1, levels: []}]);
  if (taking !== now || !decoded || decoded.failure) return;
  const blocks = decoded.run.result.report.decoded;
  $('record-blocks').textContent = french(`${count(blocks.length, 'bloc entendu', 'blocs entendus')}${
      blocks.length > 0 ? `, le dernier : ${blockName(blocks.at(-1))}` : ''}.`);
  now.next = Math.max(seconds + 5, seconds * 1.2);
}

function joined({chunks, length}) {
  const samples = new Float32Array(length);
  let at = 0;
  for (const chunk of chunks) {
    samples.set(chunk, at);
    at += chunk.length;
  }
  return samples;
}

// The recording taken, as decode.js takes recordings: mono, at the context's rate.
function stop() {
  const {stream, context, chunks, length, timer} = taking;
  taking = null;
  clearInterval(timer);
  for (const track of stream.getTracks()) track.stop();
  context.close();
  const samples = joined({chunks, length});
  $('record').textContent = 'Enregistrer une cassette';
  $('record-live').hidden = true;
  const seconds = formatTime(length / context.sampleRate);
  say('record-state', french(`Enregistrement arrêté (${seconds}) : son résultat suit.`));
  const link = $('record-download');
  link.href = objectUrl('record', wavOf(samples, context.sampleRate), 'audio/wav');
  link.download = kRecordingName;
  $('record-download-row').hidden = false;
  return {name: kRecordingName, samples, sampleRate: context.sampleRate, channels: 1};
}

// The samples as a WAV of 32-bit floats, bit for bit: the recording kept, to read again.
function wavOf(samples, rate) {
  const view = new DataView(new ArrayBuffer(44 + samples.length * 4));
  const words = [[0, 'RIFF'], [8, 'WAVEfmt '], [36, 'data']];
  for (const [at, text] of words) [...text].forEach((c, i) => view.setUint8(at + i, c.charCodeAt(0)));
  const fields = [[4, 36 + samples.length * 4, 4], [16, 16, 4], [20, 3, 2], [22, 1, 2], [24, rate, 4],
                  [28, rate * 4, 4], [32, 4, 2], [34, 32, 2], [40, samples.length * 4, 4]];
  for (const [at, value, size] of fields) {
    if (size === 4) view.setUint32(at, value, true); else view.setUint16(at, value, true);
  }
  samples.forEach((sample, i) => view.setFloat32(44 + 4 * i, sample, true));
  return new Blob([view]);
}

// The record button starts and stops; `recorded(recording)` gets each recording stopped.
export function setUpRecord(recorded) {
  let starting = false;
  $('record').addEventListener('click', async () => {
    if (taking) {
      recorded(stop());
    } else if (!starting) {
      starting = true;
      await start().finally(() => {
        starting = false;
      });
    }
  });
}
