# libsndfile for a cross build whose target has none to link (Debian has no mingw-w64 build of
# it): built from its own sources, BRELKOM_SNDFILE_SOURCE (Debian's: apt-get source libsndfile),
# as a static library with the same toolchain. It reads FLAC with libFLAC, which it takes only
# together with libogg, libvorbis and libopus: those four are built first, static, from their
# sources in BRELKOM_CODEC_SOURCES (Debian's: apt-get source libogg libvorbis opus flac, each in
# a directory of its name), into one prefix where libsndfile finds them. Only the libraries are
# built: none of their programs, tests or documents.
include(ExternalProject)
set(prefix ${PROJECT_BINARY_DIR}/sndfile)
set(toolchain ${CMAKE_TOOLCHAIN_FILE})
if(toolchain AND NOT IS_ABSOLUTE ${toolchain})
  set(toolchain ${PROJECT_SOURCE_DIR}/${toolchain})
endif()
foreach(library IN ITEMS libogg libvorbis opus flac)
  if(NOT IS_DIRECTORY ${BRELKOM_CODEC_SOURCES}/${library})
    message(FATAL_ERROR "no sources of ${library} in BRELKOM_CODEC_SOURCES "
                        "(${BRELKOM_CODEC_SOURCES}; Debian: apt-get source ${library})")
  endif()
endforeach()

# The staging prefix is where the toolchain's find commands look besides its own root.
set(cmakeArgs -DCMAKE_TOOLCHAIN_FILE=${toolchain} -DCMAKE_BUILD_TYPE=Release
              -DCMAKE_INSTALL_PREFIX=${prefix} -DCMAKE_STAGING_PREFIX=${prefix}
              -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF
              -DBUILD_TESTING=OFF)
set(logs LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)

ExternalProject_Add(ogg_build
  SOURCE_DIR ${BRELKOM_CODEC_SOURCES}/libogg
  CMAKE_ARGS ${cmakeArgs} -DINSTALL_DOCS=OFF
  BUILD_BYPRODUCTS ${prefix}/lib/libogg.a
  ${logs})
ExternalProject_Add(vorbis_build
  SOURCE_DIR ${BRELKOM_CODEC_SOURCES}/libvorbis
  CMAKE_ARGS ${cmakeArgs}
  DEPENDS ogg_build
  BUILD_BYPRODUCTS ${prefix}/lib/libvorbis.a ${prefix}/lib/libvorbisenc.a
  ${logs})
ExternalProject_Add(flac_build
  SOURCE_DIR ${BRELKOM_CODEC_SOURCES}/flac
  CMAKE_ARGS ${cmakeArgs} -DWITH_OGG=OFF -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF
             -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF
             -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF
  BUILD_BYPRODUCTS ${prefix}/lib/libFLAC.a
  ${logs})
# (opus's sources from Debian have no CMake build of their own: its configure script)
ExternalProject_Add(opus_build
  SOURCE_DIR ${BRELKOM_CODEC_SOURCES}/opus
  CONFIGURE_COMMAND ${BRELKOM_CODEC_SOURCES}/opus/configure --host=x86_64-w64-mingw32
                    CC=${CMAKE_C_COMPILER} --prefix=${prefix} --disable-shared --enable-static
                    --disable-doc --disable-extra-programs --disable-stack-protector
                    "CFLAGS=-O2 -D_FORTIFY_SOURCE=0"
  BUILD_BYPRODUCTS ${prefix}/lib/libopus.a
  ${logs})

ExternalProject_Add(sndfile_build
  SOURCE_DIR ${BRELKOM_SNDFILE_SOURCE}
  CMAKE_ARGS ${cmakeArgs} -DCMAKE_C_FLAGS=-DFLAC__NO_DLL -DBUILD_PROGRAMS=OFF
             -DBUILD_EXAMPLES=OFF -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=OFF
             -DENABLE_CPACK=OFF -DENABLE_PACKAGE_CONFIG=OFF -DINSTALL_PKGCONFIG_MODULE=OFF
             -DINSTALL_MANPAGES=OFF
  DEPENDS ogg_build vorbis_build flac_build opus_build
  BUILD_BYPRODUCTS ${prefix}/lib/libsndfile.a
  ${logs})
file(MAKE_DIRECTORY ${prefix}/include)

add_library(brelkom_sndfile STATIC IMPORTED)
set_target_properties(brelkom_sndfile PROPERTIES IMPORTED_LOCATION ${prefix}/lib/libsndfile.a
                                                 INTERFACE_INCLUDE_DIRECTORIES ${prefix}/include)
# libsndfile's own dependencies, static: linked after it, in this order
foreach(library IN ITEMS FLAC vorbisenc vorbis opus ogg)
  add_library(brelkom_sndfile_${library} STATIC IMPORTED)
  set_target_properties(brelkom_sndfile_${library} PROPERTIES
                        IMPORTED_LOCATION ${prefix}/lib/lib${library}.a)
  target_link_libraries(brelkom_sndfile INTERFACE brelkom_sndfile_${library})
endforeach()
add_dependencies(brelkom_sndfile sndfile_build)
