# Installation of the command's own files and the packages cpack makes from the install tree:
#   Windows: a zip holding twinlift.exe (linked statically), the README and the licence;
#   Linux:   a .tar.gz and a .deb with the command, its manual page and the library's development files.
# The library's headers, archive and package files install in the "development" component, the
# command with its documents in "command".
include(GNUInstallDirs)
# Installing (and so packaging) takes what the build made; it does not first build every test program.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

if(WIN32)
  # The program with the README and the licence beside it, as a zip's reader expects.
  install(TARGETS twinlift RUNTIME DESTINATION . COMPONENT command)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . COMPONENT command)
else()
  install(TARGETS twinlift RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT command)
  install(FILES ${TWINLIFT_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT command)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/twinlift COMPONENT command)
endif()

set(CPACK_PACKAGE_NAME twinlift)
set(CPACK_PACKAGE_VENDOR "the twinlift authors")
set(CPACK_PACKAGE_CONTACT "the twinlift authors <twinlift@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Moves the files two build-output trees share up one folder")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x64)
  set(CPACK_COMPONENTS_ALL command)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "zlib1g-dev")
endif()
# One package holding every listed component (not one package per component).
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_DEB_COMPONENT_INSTALL OFF)
include(CPack)
