# The Debian package (`cpack -G DEB` in the build folder; scripts/package does it all).
set(SUNDREL_PACKAGE_MAINTAINER "Sundrel developers <maintainers@sundrel.example.org>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "sundrel")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${SUNDREL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VENDOR "Sundrel")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cut and join MPEG audio files without re-encoding")
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/package")

set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "sound")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${SUNDREL_HOMEPAGE_URL}")
# The extended description below the summary line; CPack indents it for the control file and
# turns the empty line into the paragraph mark.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Sundrel is a batch tool for MPEG audio files (.mp3, .mp2, .mp1; MPEG-1,
MPEG-2 and MPEG-2.5, Layers I to III). It cuts every file of a list into
pieces (by length, count, size, chosen sections, cue sheet tracks or
silences) and joins files into one, frame by frame and without loss, or by
re-encoding through LAME. Outputs are named from tag patterns; joins can get
a cue sheet and cuts a playlist. A source file is never modified.

The package holds the desktop program (sundrel) and the command-line
program (sundrel-cli).")
# dpkg-shlibdeps derives the library packages from what the programs link. libsox is opened at
# run time (dlopen), so nothing links it: its package and the format library it loads are
# named here (scripts/check-package compares these with what the programs open).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(NOT SUNDREL_SOX_SONAME)
  set(SUNDREL_SOX_SONAME "libsox.so.3")
endif()
string(REGEX REPLACE "^(lib[a-z0-9]+)\\.so\\.([0-9]+)$" "\\1\\2" sundrel_sox_package
       "${SUNDREL_SOX_SONAME}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${sundrel_sox_package}, libsox-fmt-base")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "lame, sound-theme-freedesktop")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)
