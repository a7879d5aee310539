# What `cmake --install` puts under the prefix, and the Debian package made from it
# (scripts/package). Included after every program's folder, so that `if(TARGET ...)` sees them.

install(TARGETS sundrel-cli RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
if(TARGET sundrel)
  install(TARGETS sundrel RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
endif()

# The CLI's man page and bash completion are written from the built program's --help output,
# so that neither can describe an option the program does not have. Sanitizer builds skip
# them: running an instrumented program during the build can fail for reasons of its own.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(generated_docs "${PROJECT_BINARY_DIR}/docs")
if(NOT SUNDREL_SANITIZE AND NOT SUNDREL_TSAN AND NOT SUNDREL_FUZZ)
  set(cli_man "${generated_docs}/sundrel-cli.1")
  set(cli_completion "${generated_docs}/sundrel-cli.bash-completion")
  add_custom_command(
    OUTPUT "${cli_man}" "${cli_completion}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${generated_docs}"
    COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/cmake/gen-cli-docs.py"
            $<TARGET_FILE:sundrel-cli> "${SUNDREL_RELEASE_DATE}" "${cli_man}" "${cli_completion}"
    DEPENDS sundrel-cli "${PROJECT_SOURCE_DIR}/cmake/gen-cli-docs.py"
    COMMENT "Writing sundrel-cli's man page and bash completion from its --help"
    VERBATIM)

  configure_file("${PROJECT_SOURCE_DIR}/docs/sundrel.1.in" "${generated_docs}/sundrel.1" @ONLY)
  # Debian installs man pages compressed; -n keeps the build reproducible.
  set(compressed_man)
  foreach(page sundrel-cli sundrel)
    add_custom_command(
      OUTPUT "${generated_docs}/${page}.1.gz"
      COMMAND gzip -9nf -k "${generated_docs}/${page}.1"
      DEPENDS "${generated_docs}/${page}.1"
      VERBATIM)
    list(APPEND compressed_man "${generated_docs}/${page}.1.gz")
  endforeach()
  add_custom_target(sundrel_cli_docs ALL DEPENDS ${compressed_man} "${cli_completion}")

  if(SUNDREL_TESTS)
    add_test(NAME cli_docs COMMAND "${PROJECT_SOURCE_DIR}/cmake/check-cli-docs.sh"
                                   $<TARGET_FILE:sundrel-cli> "${generated_docs}")
    set_tests_properties(cli_docs PROPERTIES LABELS "desktop")
  endif()

  install(FILES ${compressed_man} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  install(FILES "${cli_completion}" RENAME sundrel-cli
          DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions")
endif()

# The user manual (Help Content opens <prefix>/share/doc/sundrel/manual.html).
install(FILES "${PROJECT_SOURCE_DIR}/docs/manual.html" "${PROJECT_SOURCE_DIR}/docs/manual.css"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}")
install(DIRECTORY "${PROJECT_SOURCE_DIR}/docs/images" DESTINATION "${CMAKE_INSTALL_DOCDIR}"
        FILES_MATCHING PATTERN "*.png")
file(MAKE_DIRECTORY "${generated_docs}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/docs/changelog")
if(SUNDREL_TESTS)
  add_test(NAME user_manual COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/scripts/check-manual"
                                    "${PROJECT_SOURCE_DIR}/docs/manual.html")
  set_tests_properties(user_manual PROPERTIES LABELS "desktop")
endif()
execute_process(COMMAND gzip -9nc "${PROJECT_SOURCE_DIR}/docs/changelog"
                OUTPUT_FILE "${generated_docs}/changelog.gz")
install(FILES "${PROJECT_SOURCE_DIR}/docs/copyright" "${generated_docs}/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}")

include(cmake/SundrelPackage.cmake)
