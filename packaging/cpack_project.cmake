# Read by cpack for each package it makes: a Debian package needs a real maintainer, which only
# the person who builds it can name.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_DEBIAN_PACKAGE_MAINTAINER)
  message(FATAL_ERROR "The Debian package needs a maintainer: configure with "
                      "-DBRELKOM_MAINTAINER=\"Name <address>\"")
endif()
