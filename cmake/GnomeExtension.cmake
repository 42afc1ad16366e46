# Kestro's GNOME Shell extension, in the two forms the Shell loads: `imports` for GNOME 43 and 44
# (the source as it stands, plus the top bar's icon) and ES modules for GNOME 45 and later
# (converted from the same source by GnomeExtensionModules.cmake). In the build tree both sit
# under gnome-shell/ beside the program, which installs the right one for the user on its first
# run; installed, both go under share/kestro/gnome-shell/, and the `imports` form also into the
# system's extensions folder, which Debian 12's GNOME 43 loads.
set(KESTRO_GNOME_EXTENSION_UUID kestro@kestro.io)
set(KESTRO_GNOME_EXTENSION_SRC ${PROJECT_SOURCE_DIR}/resources/gnome/${KESTRO_GNOME_EXTENSION_UUID})
set(KESTRO_GNOME_LEGACY_DIR ${CMAKE_BINARY_DIR}/gnome-shell/extensions/${KESTRO_GNOME_EXTENSION_UUID})
set(KESTRO_GNOME_MODULES_DIR
  ${CMAKE_BINARY_DIR}/gnome-shell/extensions-esm/${KESTRO_GNOME_EXTENSION_UUID})
set(KESTRO_GNOME_CONVERTER ${PROJECT_SOURCE_DIR}/cmake/GnomeExtensionModules.cmake)
file(GLOB_RECURSE KESTRO_GNOME_EXTENSION_FILES CONFIGURE_DEPENDS ${KESTRO_GNOME_EXTENSION_SRC}/*)
# The tray symbol, drawn by the kestro_icons target.
set(KESTRO_GNOME_ICON ${CMAKE_BINARY_DIR}/icons/kestro-tray-symbolic.svg)
set(KESTRO_GNOME_STAMP ${CMAKE_BINARY_DIR}/gnome-shell/extension.stamp)
# The program the extension serves, named in a file beside it: in the build tree the program
# built here, in the package the one it installs. A copy Kestro installs for the user names the
# program that installed it.
set(KESTRO_GNOME_TRUST_FILE kestro-executable)
set(KESTRO_GNOME_TRUST_BUILD ${CMAKE_BINARY_DIR}/gnome-shell/${KESTRO_GNOME_TRUST_FILE}.build)
set(KESTRO_GNOME_TRUST_INSTALLED
  ${CMAKE_BINARY_DIR}/gnome-shell/${KESTRO_GNOME_TRUST_FILE}.installed)
file(GENERATE OUTPUT ${KESTRO_GNOME_TRUST_BUILD} CONTENT "$<TARGET_FILE:kestro>\n")
file(GENERATE OUTPUT ${KESTRO_GNOME_TRUST_INSTALLED}
  CONTENT "${CMAKE_INSTALL_FULL_BINDIR}/$<TARGET_FILE_NAME:kestro>\n")
add_custom_command(OUTPUT ${KESTRO_GNOME_STAMP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${KESTRO_GNOME_LEGACY_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${KESTRO_GNOME_EXTENSION_SRC} ${KESTRO_GNOME_LEGACY_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${KESTRO_GNOME_ICON}
          ${KESTRO_GNOME_LEGACY_DIR}/icons/kestro-tray-symbolic.svg
  COMMAND ${CMAKE_COMMAND} -E copy ${KESTRO_GNOME_TRUST_BUILD}
          ${KESTRO_GNOME_LEGACY_DIR}/${KESTRO_GNOME_TRUST_FILE}
  COMMAND ${CMAKE_COMMAND} -DSRC=${KESTRO_GNOME_LEGACY_DIR} -DDST=${KESTRO_GNOME_MODULES_DIR}
          -P ${KESTRO_GNOME_CONVERTER}
  COMMAND ${CMAKE_COMMAND} -E touch ${KESTRO_GNOME_STAMP}
  DEPENDS ${KESTRO_GNOME_EXTENSION_FILES} ${KESTRO_GNOME_CONVERTER}
          ${KESTRO_GNOME_ICON} ${KESTRO_GNOME_TRUST_BUILD}
  COMMENT "Building the GNOME Shell extension in both forms")
add_custom_target(kestro_gnome_extension ALL DEPENDS ${KESTRO_GNOME_STAMP})
add_dependencies(kestro_gnome_extension kestro_icons)

foreach(place IN ITEMS "kestro/gnome-shell/extensions:${KESTRO_GNOME_LEGACY_DIR}"
    "kestro/gnome-shell/extensions-esm:${KESTRO_GNOME_MODULES_DIR}"
    "gnome-shell/extensions:${KESTRO_GNOME_LEGACY_DIR}")
  string(REPLACE ":" ";" place "${place}")
  list(GET place 0 destination)
  list(GET place 1 folder)
  install(DIRECTORY ${folder} DESTINATION ${CMAKE_INSTALL_DATADIR}/${destination}
    PATTERN ${KESTRO_GNOME_TRUST_FILE} EXCLUDE)
  install(FILES ${KESTRO_GNOME_TRUST_INSTALLED}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/${destination}/${KESTRO_GNOME_EXTENSION_UUID}
    RENAME ${KESTRO_GNOME_TRUST_FILE})
endforeach()
