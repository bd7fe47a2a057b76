// libsndfile linked into the program.
#include "driver/sound_library.hpp"

namespace brelkom {

const char* const kSoundLibraryFile = "libsndfile";

// The result is never null here, since linking has already resolved the five functions; the table
// is static, so callers share it and must not free it.
const SoundLibrary* soundLibrary() {
  static const SoundLibrary library{.openVirtual = sf_open_virtual,
                                    .readFloatFrames = sf_readf_float,
                                    .error = sf_error,
                                    .seek = sf_seek,
                                    .close = sf_close};
  return &library;
}

}  // namespace brelkom
