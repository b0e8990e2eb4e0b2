# The Debian package, made by CPack's DEB generator from the install rules (scripts/package runs
# it on a Release tree configured for the prefix /usr). The library dependencies come from
# dpkg-shlibdeps; the private components are searched in their own folder.

# The package's documents: the licences, and its change log compressed as Debian keeps it.
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/copyright DESTINATION share/doc/korvo-planner)
find_program(GZIP gzip)
if(GZIP)
  set(korvo_changelog ${PROJECT_BINARY_DIR}/doc/changelog)
  add_custom_command(OUTPUT ${korvo_changelog}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/data/debian/changelog ${korvo_changelog}
    COMMAND ${GZIP} -9nf ${korvo_changelog}
    DEPENDS ${PROJECT_SOURCE_DIR}/data/debian/changelog
    VERBATIM)
  add_custom_target(korvo-changelog ALL DEPENDS ${korvo_changelog}.gz)
  install(FILES ${korvo_changelog}.gz DESTINATION share/doc/korvo-planner)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvo-planner)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Korvo Planner developers")
set(CPACK_PACKAGE_CONTACT "Korvo Planner developers <packages@korvo-planner.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "observing plans for a robotic observatory")
# Lines under 80 characters, as Debian's tools show them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Korvo Planner builds a night's observing plan for a robotic or remotely"
  "operated observatory: imaging targets by coordinates, deep-sky name, minor or"
  "major planet, the telescope's position, dark and bias frames, timed from the"
  "observatory profile and written as the plan file that the observatory control"
  "program Korvo runs unattended, with an auto-flat plan, or as an RTML document"
  "for a queue scheduler."
  ""
  "The package holds the planner (orrelin, with its automation service"
  "Orrelin.Planner on the session bus), the command-line tools korvo-plan,"
  "korvo-profile, gallet and orrelin-ctl, the sky-chart capture tools pelterin"
  "and brannock, and the Lumisk plug-in for a planetarium program.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
# The activation file is written at install time with the final path of orrelin: the install
# must see the real prefix, with the staging folder as DESTDIR.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://korvo-planner.example.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
string(REGEX REPLACE "^/" "" korvo_package_prefix "${CPACK_PACKAGING_INSTALL_PREFIX}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  "${korvo_package_prefix}/${KORVO_INSTALL_COMPONENTDIR}")
# Loaded by Qt at run time, so no library names them: the window needs a platform plug-in.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Documents and web pages open through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")

include(CPack)
