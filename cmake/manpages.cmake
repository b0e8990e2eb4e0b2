# Manual pages of the command-line programs, made by help2man from each program's own --help and
# --version, so page and help cannot differ. data/man/<program>.h2m.in adds the NAME line and the
# sections the help does not have (files, see also). Without help2man there are no pages.
find_program(HELP2MAN help2man)
find_program(GZIP gzip)
if(NOT HELP2MAN OR NOT GZIP)
  message(STATUS "help2man or gzip not found: no manual pages")
  return()
endif()

set(korvo_man_pages)
foreach(program orrelin orrelin-ctl korvo-plan korvo-profile gallet)
  set(include_file ${PROJECT_BINARY_DIR}/man/${program}.h2m)
  configure_file(${PROJECT_SOURCE_DIR}/data/man/${program}.h2m.in ${include_file} @ONLY)
  set(page ${PROJECT_BINARY_DIR}/man/${program}.1)
  # help2man runs the program: a fresh home of its own keeps it from reading or making anyone's
  # files (the pages are made in parallel).
  set(home ${PROJECT_BINARY_DIR}/man/home-${program})
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${home}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${home}
    COMMAND ${CMAKE_COMMAND} -E env HOME=${home} XDG_CONFIG_HOME=${home}/.config
            QT_QPA_PLATFORM=offscreen
            ${HELP2MAN} --no-info --section=1 --include=${include_file} --output=${page}
            $<TARGET_FILE:${program}>
    COMMAND ${GZIP} -9nf ${page}
    DEPENDS ${program} ${include_file}
    COMMENT "Writing the manual page of ${program}"
    VERBATIM)
  list(APPEND korvo_man_pages ${page}.gz)
endforeach()
add_custom_target(korvo-man-pages ALL DEPENDS ${korvo_man_pages})
install(FILES ${korvo_man_pages} DESTINATION share/man/man1)
