// Recordings of a real cassette, read into its image: the browser decodes each recording into
// samples, the command's decoder (--decode) reads them, takes of one tape merged.
import {Bridge, CallFailure} from './bridge.js';
import {failureText} from './failures.js';
import {count, formatTime, french} from './text.js';

let decodeBridge = null;

export const isRecordingName = (name) => /\.(wav|flac|mp3|ogg|oga|opus|m4a|aac|aiff?)$/i.test(name);

// whether a reading waits for its answer
export const decoding = () => Boolean(decodeBridge.waiting);

export function setUpDecode(source) {
  decodeBridge = new Bridge(source);
}

// The rate a WAV or FLAC file was recorded at, from its header; nothing for another format (the
// browser then gives it at 48 kHz). Decoded at its own rate, a recording gives the samples the
// command reads from it.
function recordedRate(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const text = (at, length) => String.fromCharCode(...bytes.subarray(at, at + length));
  if (bytes.length >= 12 && text(0, 4) === 'RIFF' && text(8, 4) === 'WAVE') {
    for (let at = 12; at + 8 <= bytes.length; at += 8 + view.getUint32(at + 4, true) + (view.getUint32(at + 4, true) & 1)) {
      if (text(at, 4) === 'fmt ' && at + 16 <= bytes.length) return view.getUint32(at + 12, true);
    }
  }
  if (bytes.length >= 21 && text(0, 4) === 'fLaC') {
    return (bytes[18] << 12) | (bytes[19] << 4) | (bytes[20] >> 4);
  }
  return null;
}

// The samples of one recording, interleaved by channel (two at most).
async function samplesOf(file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  const rate = recordedRate(bytes) || 48000;
  const context = new OfflineAudioContext(1, 1, rate);
  const audio = await context.decodeAudioData(bytes.buffer);
  const channels = Math.min(2, audio.numberOfChannels);
  let samples = audio.getChannelData(0);
  if (channels === 2) {
    const [left, right] = [audio.getChannelData(0), audio.getChannelData(1)];
    samples = new Float32Array(left.length * 2);
    for (let i = 0; i < left.length; i++) {
      samples[2 * i] = left[i];
      samples[2 * i + 1] = right[i];
    }
  }
  return {name: file.name, samples, sampleRate: audio.sampleRate, channels, levels: levelsOf(audio.getChannelData(0))};
}

// The loudest sample of each of 200 stretches of a recording, for its map.
export function levelsOf(samples) {
  const levels = new Float32Array(200);
  const stretch = Math.max(1, Math.ceil(samples.length / levels.length));
  for (let i = 0; i < samples.length; i++) {
    const at = Math.floor(i / stretch);
    levels[at] = Math.max(levels[at], Math.abs(samples[i]));
  }
  return levels;
}

// Reads the recordings (Files) of one tape into an image named after the first: {run: the
// command's {argumentList, result}, image: {name, blob} or null, verdict: {text, kind}, takes:
// [{name, seconds, levels}] for the map}, or
// {failure: why, in French}; null when a newer job took its place.
export async function decodeRecordings(files) {
  const recordings = [];
  for (const file of files) {
    try {
      recordings.push(await samplesOf(file));
    } catch {
      return {failure: `${french('Le navigateur n\'a pas pu lire l\'enregistrement')} «\u00a0${
          file.name}\u00a0» ${french(': est-ce bien un son (WAV, FLAC, MP3, Ogg) ?')}`};
    }
  }
  return decodeSamples(recordings);
}

// Reads recordings' samples ({name, samples, sampleRate, channels, levels}) as decodeRecordings
// reads the files they came from.
export async function decodeSamples(recordings) {
  const first = recordings[0].name;
  const dot = first.lastIndexOf('.');
  const imageName = `${dot > 0 ? first.slice(0, dot) : first}.K5`;
  const argumentList = ['--decode', imageName, ...recordings.map((recording) => recording.name)];
  let result;
  try {
    result = await decodeBridge.call('decode', {imageName, recordings});
  } catch (error) {
    if (error instanceof CallFailure && error.failure.kind === 'superseded') return null;
    return {failure: french('Les enregistrements n\'ont pas pu être lus : ') + failureText(error)};
  }
  const image = result.files[imageName];
  return {
    run: {argumentList, result},
    image: image ? {name: imageName, blob: image} : null,
    verdict: decodeVerdict(result.report),
    takes: recordings.map(({name, samples, sampleRate, channels, levels}) =>
      ({name, seconds: samples.length / channels / sampleRate, levels})),
  };
}

// Where a block starts in the takes that have it: "12,3 s", or "12,3 s (prise 1), 12,9 s (prise 2)".
export function blockTimes(block) {
  if (block.seconds.length === 1) return formatTime(block.seconds[0] || 0);
  return block.seconds.flatMap((start, take) =>
      (start === null ? [] : [`${formatTime(start)} (prise ${take + 1})`])).join(', ');
}

// "JEU.BIN, bloc 4", "hors fichier, bloc 2"
export const blockName = (block) => `${block.file === null ? 'hors fichier' : block.file}, bloc ${block.index}`;

// What the recordings gave, from the command's report of the blocks it heard: what to record
// again, and where, first.
function decodeVerdict(report) {
  const blocks = report.decoded;
  const damaged = blocks.filter((block) => block.state === 'damaged');
  const repaired = blocks.filter((block) => block.state === 'repaired').length;
  const heard = `${count(blocks.length, 'bloc entendu', 'blocs entendus')}${
    repaired > 0 ? `, dont ${count(repaired, 'réparé', 'réparés')}` : ''}`;
  if (damaged.length === 0) {
    return {text: french(`Enregistrement lu sans bloc abîmé (${heard}).`), kind: 'sound'};
  }
  const again = damaged.map((block) => `${blockName(block)}, ${french('vers')} ${blockTimes(block)}`);
  return {
    text: `${french(`${count(damaged.length, 'bloc abîmé', 'blocs abîmés')} sur ${blocks.length}, à réenregistrer :`)} ${
        again.join(french(' ; '))}.`,
    kind: 'damaged',
  };
}
