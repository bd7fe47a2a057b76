// Loaded before the program (LD_PRELOAD) by a test alone: the system's dlopen, except that no
// libsndfile is found, as on a system without it.
#include <dlfcn.h>

#include <cstring>

extern "C" void* dlopen(const char* file, int mode) {
  using Open = void* (*)(const char*, int);
  // the POSIX way from a symbol's address to a function's
  static const auto next =
      reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"));  // NOLINT(*-reinterpret-cast)
  if (file != nullptr && std::strstr(file, "libsndfile") != nullptr) {
    return nullptr;
  }
  return next(file, mode);
}
