# Puts the page together: page.html with its style, its script (the modules of page/, in the
# order given, each after those it imports), fflate and the worker (the WebAssembly compressed,
# emscripten's JavaScript, then worker.js) inline, into one file that needs nothing else.
#   cmake -DSOURCE=web -DMODULES="dom.js;text.js;..." -DFFLATE=fflate/umd/index.js
#         -DCORE=brelkom_core.js -DNODE=node -DOUTPUT=brelkom.html -P assemble.cmake
file(READ ${SOURCE}/page.css PAGE_STYLE)
# the modules share one module script: their imports go, their exports become plain declarations
set(PAGE_SCRIPT "")
foreach(module ${MODULES})
  file(READ ${SOURCE}/page/${module} text)
  set(text "\n${text}")
  string(REGEX REPLACE "\nimport {[^}\n]*} from '\\./[a-z_]+\\.js';" "" text "${text}")
  if(text MATCHES "\nimport ")
    message(FATAL_ERROR "page/${module}: each import on one line, from a module of page/")
  endif()
  string(REPLACE "\nexport " "\n" text "${text}")
  # the comments on lines of their own and the indentation stay in the sources: the page is
  # smaller without them (no string of the page's spans lines, where indentation would be text)
  string(REGEX REPLACE "\n[ ]*//[^\n]*" "" text "${text}")
  string(REGEX REPLACE "\n[ ]+" "\n" text "${text}")
  string(APPEND PAGE_SCRIPT "// ---- page/${module}${text}")
endforeach()
file(READ ${FFLATE} FFLATE_SCRIPT)
file(READ ${CORE} core)
string(REGEX REPLACE "\\.js$" ".wasm" wasm "${CORE}")
execute_process(COMMAND ${NODE} ${SOURCE}/pack_wasm.mjs ${wasm} OUTPUT_VARIABLE packed
                COMMAND_ERROR_IS_FATAL ANY)
file(READ ${SOURCE}/worker.js worker)
string(REGEX REPLACE "\n[ ]*//[^\n]*" "" worker "${worker}")
set(WORKER_SCRIPT "const kPackedWasm = '${packed}';\n${core}\n${worker}")
# inside <script>, these would end the element or change how the HTML parser reads it
foreach(script PAGE_SCRIPT FFLATE_SCRIPT WORKER_SCRIPT)
  string(TOLOWER "${${script}}" lower)
  foreach(marker "</script" "<!--" "<script")
    string(FIND "${lower}" "${marker}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${script} holds \"${marker}\", which cannot be put inline")
    endif()
  endforeach()
endforeach()
configure_file(${SOURCE}/page.html ${OUTPUT} @ONLY)
file(SIZE ${OUTPUT} size)
message(STATUS "${OUTPUT}: ${size} bytes")
