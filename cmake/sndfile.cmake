# libsndfile for a cross build whose target has none to link (Debian has no mingw-w64 build of
# it): built from its own sources, BRELKOM_SNDFILE_SOURCE (Debian's: apt-get source libsndfile),
# as a static library with the same toolchain. WAV and the other formats it reads by itself; no
# FLAC or Ogg, whose libraries it would need beside.
include(ExternalProject)
set(prefix ${PROJECT_BINARY_DIR}/sndfile)
set(toolchain ${CMAKE_TOOLCHAIN_FILE})
if(toolchain AND NOT IS_ABSOLUTE ${toolchain})
  set(toolchain ${PROJECT_SOURCE_DIR}/${toolchain})
endif()
ExternalProject_Add(sndfile_build
  SOURCE_DIR ${BRELKOM_SNDFILE_SOURCE}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${toolchain} -DCMAKE_INSTALL_PREFIX=${prefix}
             -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DBUILD_PROGRAMS=OFF
             -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF
             -DENABLE_CPACK=OFF -DENABLE_PACKAGE_CONFIG=OFF -DINSTALL_PKGCONFIG_MODULE=OFF
             -DINSTALL_MANPAGES=OFF
  BUILD_BYPRODUCTS ${prefix}/lib/libsndfile.a
  LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON)
file(MAKE_DIRECTORY ${prefix}/include)
add_library(brelkom_sndfile STATIC IMPORTED)
set_target_properties(brelkom_sndfile PROPERTIES IMPORTED_LOCATION ${prefix}/lib/libsndfile.a
                                                 INTERFACE_INCLUDE_DIRECTORIES ${prefix}/include)
add_dependencies(brelkom_sndfile sndfile_build)
