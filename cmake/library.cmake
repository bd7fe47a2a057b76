# brelkom_add_library(NAME [SOURCES file...] [DEPENDS library...])
#
# Makes brelkom::NAME, a static library of the files of src/NAME/ (SOURCES relative to it), or
# without SOURCES a library of its headers alone, that uses the libraries it DEPENDS on. Its
# include root, in the build tree, holds a single link, NAME -> src/NAME: the library and its
# users reach "NAME/x.hpp", and through its dependencies their headers, and no other folder of
# src/, so that an include that crosses the layers upwards (k5 including the driver) or sideways
# is a build error.
function(brelkom_add_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;DEPENDS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "brelkom_add_library(${name} [SOURCES file...] [DEPENDS library...])")
  endif()
  set(root ${PROJECT_BINARY_DIR}/layers/${name})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${name} ${root}/${name} SYMBOLIC)
  list(TRANSFORM arg_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/src/${name}/)
  list(TRANSFORM arg_DEPENDS PREPEND brelkom:: OUTPUT_VARIABLE dependencies)

  if(arg_SOURCES)
    add_library(brelkom_${name} STATIC ${arg_SOURCES})
    target_include_directories(brelkom_${name} PUBLIC ${root})
    target_link_libraries(brelkom_${name} PUBLIC ${dependencies} PRIVATE brelkom_warnings)
  else()
    add_library(brelkom_${name} INTERFACE)
    target_include_directories(brelkom_${name} INTERFACE ${root})
    target_link_libraries(brelkom_${name} INTERFACE ${dependencies})
  endif()
  add_library(brelkom::${name} ALIAS brelkom_${name})
  # for the test of the layers
  set_property(GLOBAL APPEND PROPERTY BRELKOM_LIBRARIES ${name})
  set_property(GLOBAL PROPERTY BRELKOM_DEPENDS_${name} ${arg_DEPENDS})
endfunction()
