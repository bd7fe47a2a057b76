// The page's entry to the command: the driver itself, over files in memory.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <sstream>
#include <string>
#include <vector>

#include "driver/commands.hpp"
#include "files/file_system.hpp"

namespace {

using emscripten::val;

// The bytes as a Blob, which keeps a copy of its own outside the module's memory.
val blobOf(const std::string& bytes) {
  val parts = val::array();
  parts.call<void>("push", emscripten::typed_memory_view(
                               bytes.size(), reinterpret_cast<const unsigned char*>(bytes.data())));
  return val::global("Blob").new_(parts);
}

// The bytes of a Uint8Array, copied in one piece (embind's own conversion to std::string copies
// them one at a time, and twice).
std::string bytesFrom(const val& array) {
  std::string bytes(array["length"].as<std::size_t>(), '\0');
  val(emscripten::typed_memory_view(bytes.size(), reinterpret_cast<unsigned char*>(bytes.data())))
      .call<void>("set", array);
  return bytes;
}

// run(["--cassette", "JEU.K5", "loader.bas", "jeu.bin"], {"loader.bas": Uint8Array, ...}) gives
// {status: 0 or 1, console: the lines printed, files: {"JEU.K5": Blob}}: the command's run
// on those arguments in a directory holding those files, and the images it wrote.
val run(const val& arguments, const val& files) {
  brelkom::files::MemoryFileSystem memory;
  for (const auto& name :
       emscripten::vecFromJSArray<std::string>(val::global("Object").call<val>("keys", files))) {
    memory.add(name, bytesFrom(files[name]));
  }
  const auto argumentList = emscripten::vecFromJSArray<std::string>(arguments);
  std::ostringstream console;
  const brelkom::ExitStatus status = brelkom::runCommandLine(memory, argumentList, console);
  val written = val::object();
  for (const std::string& name : memory.written()) {
    written.set(name, blobOf(memory.contents().at(name)));
  }
  val result = val::object();
  result.set("status", static_cast<int>(status));
  result.set("console", console.str());
  result.set("files", written);
  return result;
}

}  // namespace

EMSCRIPTEN_BINDINGS(brelkom) { emscripten::function("run", &run); }
