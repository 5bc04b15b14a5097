# What `cmake --install` puts where, and the .deb that CPack makes of it:
#   bin/                          Kavelo, KaveloVFD, pvrsim, kavelo-hub
#   share/kavelo/                 the default keymap files (found when none lies beside Kavelo)
#   share/applications/           the menu entries
#   share/icons/hicolor/NxN/apps/ the icons
#   share/man/man1/               the manual pages
#   lib/systemd/user/             kavelo-hub's user unit
#   share/metainfo/               the software-centre metadata (cmake/KaveloRelease.cmake)
#   share/doc/kavelo/             the copyright file and the changelog
install(TARGETS Kavelo KaveloVFD pvrsim kavelo-hub RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

file(GLOB kavelo_default_keymaps ${PROJECT_SOURCE_DIR}/resources/keymaps/*.ini)
install(FILES ${kavelo_default_keymaps} DESTINATION ${CMAKE_INSTALL_DATADIR}/kavelo)

install(FILES
  ${PROJECT_SOURCE_DIR}/resources/desktop/kavelo.desktop
  ${PROJECT_SOURCE_DIR}/resources/desktop/kavelo-vfd.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/icons/hicolor
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# Manual pages go in compressed, without a time stamp, so that builds are repeatable.
set(kavelo_man_pages)
foreach(page Kavelo.1 KaveloVFD.1 pvrsim.1 kavelo-hub.1)
  set(source ${PROJECT_SOURCE_DIR}/resources/man/${page})
  set(packed ${PROJECT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${packed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND gzip -9nc ${source} > ${packed}
    DEPENDS ${source} VERBATIM)
  list(APPEND kavelo_man_pages ${packed})
endforeach()
add_custom_target(kavelo_man_pages ALL DEPENDS ${kavelo_man_pages})
install(FILES ${kavelo_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

include(cmake/KaveloRelease.cmake)

set(KAVELO_PACKAGE_MAINTAINER "Kavelo developers <kavelo@example.org>" CACHE STRING
  "Maintainer of the .deb, as \"Name <address>\"")
if(NOT KAVELO_PACKAGE_MAINTAINER MATCHES "^[^<>@]+ <[^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+>$")
  message(FATAL_ERROR "KAVELO_PACKAGE_MAINTAINER must read \"Name <address>\", "
    "not \"${KAVELO_PACKAGE_MAINTAINER}\"")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kavelo)
set(CPACK_PACKAGE_VENDOR "Kavelo developers")
set(CPACK_PACKAGE_CONTACT ${KAVELO_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KAVELO_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# CPack makes the summary the synopsis line and indents the body itself; an empty line
# separates paragraphs.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "watch and operate a TMS-series PVR from the desktop")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Kavelo shows the on-screen display of a TMS-series PVR live and sends
remote-control keys back: clicks on a remote-control picture, the keyboard
through keymap files, typed text and pasted digits. It saves screenshots and
switches a sleeping PVR on through a network infrared transmitter.

KaveloVFD shows the PVR's front-panel display. kavelo-hub serves the
on-screen display and a touch remote to the phones and browsers of the home
network, with no display of its own. pvrsim simulates a PVR on the local
machine, for trying the programs without one.")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The Qt libraries the programs link, as the system's packages name them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The offscreen and X11 platform plugins, and fonts that fit the windows' layout.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-crosextra-carlito")
set(CPACK_STRIP_FILES ON)
include(CPack)

# kavelo-hub as a service of the user's session (systemctl --user enable --now kavelo-hub).
install(FILES ${PROJECT_SOURCE_DIR}/resources/systemd/kavelo-hub.service
  DESTINATION lib/systemd/user)
