# One release string (project(... VERSION)) and one pair of web addresses for everything that
# shows them: both programs through the generated header, the metainfo, the man pages and the
# package.
set(SUNDREL_RELEASE_DATE "2026-12-13")
set(SUNDREL_HOMEPAGE_URL "https://sundrel.example.org/"
    CACHE STRING "Sundrel's home page, shown in Help and in the software centre")
set(SUNDREL_SUPPORT_URL "https://sundrel.example.org/support/"
    CACHE STRING "Where users report problems and ask for help")

# Debian names the documentation folder after the package, in lower case (GNUInstallDirs would
# take the project's name). A plain variable, so that a build folder configured before keeps
# no stale cached value.
set(CMAKE_INSTALL_DOCDIR "share/doc/sundrel")
include(GNUInstallDirs)

configure_file("${CMAKE_CURRENT_LIST_DIR}/sundrel_version.h.in"
               "${PROJECT_BINARY_DIR}/generated/sundrel_version.h" @ONLY)

# Link sundrel_version and #include "sundrel_version.h".
add_library(sundrel_version INTERFACE)
target_include_directories(sundrel_version INTERFACE "${PROJECT_BINARY_DIR}/generated")
