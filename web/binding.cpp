// The page's entry to the command: the driver itself, over files in memory.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <sstream>
#include <string>
#include <vector>

#include "driver/conversion.hpp"
#include "files/file_system.hpp"

namespace {

using emscripten::val;

// The bytes as a Uint8Array of their own, which outlives the module's memory.
val bytesOf(const std::string& bytes) {
  return val::global("Uint8Array")
      .new_(emscripten::typed_memory_view(bytes.size(),
                                          reinterpret_cast<const unsigned char*>(bytes.data())));
}

// run(["--cassette", "JEU.K5", "loader.bas", "jeu.bin"], {"loader.bas": Uint8Array, ...}) gives
// {status: 0 or 1, console: the lines printed, files: {"JEU.K5": Uint8Array}}: the command's run
// on those arguments in a directory holding those files, and the images it wrote.
val run(const val& arguments, const val& files) {
  brelkom::files::MemoryFileSystem memory;
  for (const auto& name :
       emscripten::vecFromJSArray<std::string>(val::global("Object").call<val>("keys", files))) {
    memory.add(name, files[name].as<std::string>());  // a Uint8Array, byte for byte
  }
  const auto argumentList = emscripten::vecFromJSArray<std::string>(arguments);
  std::ostringstream console;
  const brelkom::ExitStatus status = brelkom::runConversion(memory, argumentList, console);
  val written = val::object();
  for (const std::string& name : memory.written()) {
    written.set(name, bytesOf(memory.contents().at(name)));
  }
  val result = val::object();
  result.set("status", static_cast<int>(status));
  result.set("console", console.str());
  result.set("files", written);
  return result;
}

}  // namespace

EMSCRIPTEN_BINDINGS(brelkom) { emscripten::function("run", &run); }
