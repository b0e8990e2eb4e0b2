# Where an install puts things, below the prefix. The programs go to bin/, their read-only data
# to share/korvo-planner/; the private components (Gallet with its data file, Tabbrin, the Lumisk
# plug-in) to a folder of their own under the multiarch library folder, as Debian keeps private
# libraries. The programs find them there through their RPATH and the catalog loader.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(korvo_component_default "lib/${CMAKE_LIBRARY_ARCHITECTURE}/korvo-planner")
else()
  set(korvo_component_default "lib/korvo-planner")
endif()
set(KORVO_INSTALL_COMPONENTDIR "${korvo_component_default}" CACHE STRING
  "Folder below the install prefix for the private components (Gallet, Tabbrin, Lumisk)")
if(IS_ABSOLUTE "${KORVO_INSTALL_COMPONENTDIR}")
  message(FATAL_ERROR "KORVO_INSTALL_COMPONENTDIR must be relative to the prefix")
endif()

# The component folder as seen from bin/: for the RPATH and the catalog loader.
file(RELATIVE_PATH KORVO_COMPONENT_DIR_FROM_BIN "/prefix/bin" "/prefix/${KORVO_INSTALL_COMPONENTDIR}")
set(KORVO_INSTALL_RPATH "$ORIGIN/${KORVO_COMPONENT_DIR_FROM_BIN}")
