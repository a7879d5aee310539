# Shared compile settings and the helper that turns a folder into a library.

add_library(sundrel_options INTERFACE)
target_compile_options(sundrel_options INTERFACE -Wall -Wextra)
# GCC 12 at -O3 warns that std::string's own memcpy may overlap (its bug 105329, mended in
# GCC 13): a false alarm in the library's code, not ours, so only those versions skip it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(sundrel_options INTERFACE $<$<CONFIG:Release>:-Wno-restrict>)
endif()
target_compile_features(sundrel_options INTERFACE cxx_std_20)

if(SUNDREL_SANITIZE)
  target_compile_options(sundrel_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(sundrel_options INTERFACE -fsanitize=address,undefined)
endif()
if(SUNDREL_TSAN)
  target_compile_options(sundrel_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(sundrel_options INTERFACE -fsanitize=thread)
endif()
if(SUNDREL_FUZZ)
  # Every library gets coverage instrumentation so that the fuzzers can steer through it.
  target_compile_options(sundrel_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# sundrel_library(<name> [DEPS <targets>...]): a static library of every .cpp in the
# current folder, public headers in the folder itself (included as "<folder>/<file>.h"
# relative to the repository root).
function(sundrel_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(sources)
    add_library(${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    # A folder whose code is still to come: its dependents can link it already.
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} ${scope} sundrel_options Threads::Threads ${ARG_DEPS})
endfunction()
