// What the user hands the page: files picked or dropped, folders opened into their files.
import {byName} from './text.js';

// Hidden files of a folder (".DS_Store" and the like) are a system's, not the user's.
const isHidden = (name) => name.startsWith('.');

// The files of a drop, each folder opened: the files directly in it, or its whole tree when
// `wholeTree`, in name order (by path from the folder). The files dropped as such keep their
// order. Gives {files, skipped, folder}: skipped, the hidden files of folders left aside; folder,
// whether a folder was dropped.
export async function droppedFiles(dataTransfer, wholeTree) {
  // the entries are there only while the drop event is handled: taken before anything waits
  const entries = Array.from(dataTransfer.items || [], (item) => item.webkitGetAsEntry?.());
  if (entries.length === 0 || entries.some((entry) => !entry)) {
    return {files: Array.from(dataTransfer.files), skipped: 0};
  }
  const found = {files: [], skipped: 0, folder: entries.some((entry) => entry.isDirectory)};
  for (const entry of entries) {
    if (entry.isDirectory) {
      const inside = [];
      await readFolder(entry, wholeTree, inside, found);
      inside.sort((a, b) => byName(a.path, b.path));
      found.files.push(...inside.map(({file}) => file));
    } else {
      found.files.push(await fileOf(entry));
    }
  }
  return found;
}

// The files of a folder picked with the file input (each with its path from the folder), in
// the same way.
export function pickedFolder(fileList, wholeTree) {
  const found = {files: [], skipped: 0, folder: true};
  const inside = [];
  for (const file of fileList) {
    const parts = file.webkitRelativePath.split('/');
    if (!wholeTree && parts.length > 2) continue;
    if (isHidden(file.name)) {
      found.skipped++;
      continue;
    }
    inside.push({path: file.webkitRelativePath, file});
  }
  inside.sort((a, b) => byName(a.path, b.path));
  found.files = inside.map(({file}) => file);
  return found;
}

async function readFolder(folder, wholeTree, into, found) {
  for (const entry of await entriesOf(folder)) {
    if (isHidden(entry.name)) {
      found.skipped++;
    } else if (entry.isFile) {
      into.push({path: entry.fullPath, file: await fileOf(entry)});
    } else if (wholeTree) {
      await readFolder(entry, wholeTree, into, found);
    }
  }
}

// readEntries gives a folder's entries a batch at a time, until an empty one.
async function entriesOf(folder) {
  const reader = folder.createReader();
  const all = [];
  for (;;) {
    const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    if (batch.length === 0) return all;
    all.push(...batch);
  }
}

const fileOf = (entry) => new Promise((resolve, reject) => entry.file(resolve, reject));
