// libsndfile loaded at run time, once, the first time --decode needs it.
#include <dlfcn.h>

#include "driver/sound_library.hpp"

namespace brelkom {

#ifdef __APPLE__
const char* const kSoundLibraryFile = "libsndfile.1.dylib";
#else
const char* const kSoundLibraryFile = "libsndfile.so.1";
#endif

namespace {

template <typename Function>
bool find(void* handle, const char* name, Function& function) {
  // the POSIX way from a symbol's address to a function's
  function = reinterpret_cast<Function>(dlsym(handle, name));  // NOLINT(*-reinterpret-cast)
  return function != nullptr;
}

}  // namespace

const SoundLibrary* soundLibrary() {
  static const SoundLibrary* const loaded = []() -> const SoundLibrary* {
    // kept for the whole run: never closed
    void* handle = dlopen(kSoundLibraryFile, RTLD_NOW | RTLD_LOCAL);
    static SoundLibrary library;
    const bool found = handle != nullptr && find(handle, "sf_open_virtual", library.openVirtual) &&
                       find(handle, "sf_readf_float", library.readFloatFrames) &&
                       find(handle, "sf_error", library.error) &&
                       find(handle, "sf_seek", library.seek) &&
                       find(handle, "sf_close", library.close);
    return found ? &library : nullptr;
  }();
  return loaded;
}

}  // namespace brelkom
