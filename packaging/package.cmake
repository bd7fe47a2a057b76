# Installing, and the Debian package (cpack -G DEB) as Debian's lintian accepts it: the man page
# and the changelog compressed, the binary stripped, the copyright in Debian's machine-readable
# form, and a maintainer that the builder names.
include(GNUInstallDirs)

set(BRELKOM_MAINTAINER "" CACHE STRING
    "Maintainer of the Debian package, \"Name <address>\"; without one, cpack -G DEB refuses")
if(BRELKOM_MAINTAINER STREQUAL "brelkom developers <brelkom@localhost>")
  # the invented address that earlier versions put in the cache
  set_property(CACHE BRELKOM_MAINTAINER PROPERTY VALUE "")
endif()

# compressed as Debian wants them, with no name or time in the gzip header: the same bytes each time
find_program(BRELKOM_GZIP gzip)
function(brelkom_compressed file result)
  if(BRELKOM_GZIP)
    execute_process(COMMAND ${BRELKOM_GZIP} -9nc ${file} OUTPUT_FILE ${file}.gz
                    COMMAND_ERROR_IS_FATAL ANY)
    set(${result} ${file}.gz PARENT_SCOPE)
  else()
    set(${result} ${file} PARENT_SCOPE)
  endif()
endfunction()

configure_file(man/brelkom.1.in brelkom.1 @ONLY)
brelkom_compressed(${PROJECT_BINARY_DIR}/brelkom.1 manPage)

install(TARGETS brelkom RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${manPage} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# the licence, in Debian's machine-readable copyright format: LICENSE's text after its notice
file(READ LICENSE licence)
string(FIND "${licence}" "Permission" start)
string(SUBSTRING "${licence}" ${start} -1 licence)
string(STRIP "${licence}" licence)
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence " ${licence}")
file(CONFIGURE OUTPUT copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: brelkom

Files: *
Copyright: 2026 the brelkom authors
License: Expat
${licence}
")
install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(BRELKOM_MAINTAINER)
  configure_file(packaging/changelog.in changelog @ONLY)
  brelkom_compressed(${PROJECT_BINARY_DIR}/changelog changelog)
  install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BRELKOM_MAINTAINER}")
else()
  message(STATUS "No BRELKOM_MAINTAINER: no Debian package (cpack -G DEB says so)")
endif()

set(CPACK_PACKAGE_NAME brelkom)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "MO5 cassettes: nanoreseau files to K5 images, checks, WAV sound, BASIC")
# every job of the command, so that apt search and its users find it
# (cpack puts the summary first; the closing newline keeps the indent of the last line)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "brelkom is a tool for the cassettes of the Thomson MO5:
 - it converts nanoreseau files (the school network of the MO5 and TO7 era:
   a 128-byte header signed *NRUSTL*, then the data) into K5 cassette images,
   which MO5 emulators load;
 - it puts several files, a BASIC loader and its parts, on one cassette
   (--cassette);
 - it checks any MO5 cassette image, K5 or K7, and lists its files (--list);
 - it writes the WAV sound of an image, to play into a real MO5 (--wav);
 - it decodes recordings of real cassettes (WAV, FLAC) into images (--decode);
 - it writes BASIC programs as text (--listing), and text as tokenized
   BASIC programs (--tokenize), as the MO5 itself saves them.\n")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# --decode loads libsndfile at run time (the other commands start without it): not among the
# libraries the binary names, so named here
if(NOT WIN32)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsndfile1")
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/cpack_project.cmake)
include(CPack)
