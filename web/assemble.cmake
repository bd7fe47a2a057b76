# Puts the page together: page.html with its style, its script and the worker (emscripten's output,
# the WebAssembly inside, followed by worker.js) inline, into one file that needs nothing else.
#   cmake -DSOURCE=web -DCORE=brelkom_core.js -DOUTPUT=brelkom.html -P assemble.cmake
file(READ ${SOURCE}/page.css PAGE_STYLE)
file(READ ${SOURCE}/page.js PAGE_SCRIPT)
file(READ ${CORE} core)
file(READ ${SOURCE}/worker.js worker)
set(WORKER_SCRIPT "${core}\n${worker}")
# inside <script>, these would end the element or change how the HTML parser reads it
foreach(script PAGE_SCRIPT WORKER_SCRIPT)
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
