#pragma once

#include <sndfile.h>

namespace brelkom {

// The calls of libsndfile that --decode makes. Where the build loads the library at run time
// (POSIX: sound_library_posix.cpp), a run that converts never loads it, nor the codecs it brings
// (FLAC, Vorbis, Opus, MPEG): --decode loads it when it first reads a recording. Elsewhere it is
// linked in (sound_library_linked.cpp: Windows, static).
struct SoundLibrary {
  decltype(&sf_open_virtual) openVirtual = nullptr;
  decltype(&sf_readf_float) readFloatFrames = nullptr;
  decltype(&sf_error) error = nullptr;
  decltype(&sf_seek) seek = nullptr;
  decltype(&sf_close) close = nullptr;
};

// The library, or nothing where it cannot be loaded.
const SoundLibrary* soundLibrary();

// The file that holds it, as a message names it.
extern const char* const kSoundLibraryFile;

}  // namespace brelkom
