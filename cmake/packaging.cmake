# Installation of the command's own files, and the packages cpack makes from the install tree, one
# per component:
#   twinlift      the command (stripped), its manual page, the README and the licence;
#   libklib-dev   the library's headers, libklib.a, its CMake and pkg-config files.
# Linux: a .deb and a .tar.gz of each; Windows: one zip of the command alone (twinlift.exe linked
# statically, the README and the licence beside it).
include(GNUInstallDirs)
# Installing (and so packaging) takes what the build made; it does not first build every test
# program: build the command (`--target twinlift`, which builds the library too), then run cpack.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

if(WIN32)
  install(TARGETS twinlift RUNTIME DESTINATION . COMPONENT twinlift)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . COMPONENT twinlift)
else()
  install(TARGETS twinlift RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT twinlift)
  install(FILES ${TWINLIFT_MANPAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT twinlift)
  # Debian's places: the licence as copyright and a compressed change log in each package's folder.
  set(KLIB_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/changelog.gz)
  execute_process(COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/cmake/changelog OUTPUT_FILE ${KLIB_CHANGELOG_GZ}
                  COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/changelog)
  foreach(component twinlift libklib-dev)
    set(doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/${component})
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${doc} RENAME copyright COMPONENT ${component})
    install(FILES ${KLIB_CHANGELOG_GZ} DESTINATION ${doc} COMPONENT ${component})
  endforeach()
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/twinlift
          COMPONENT twinlift)
endif()

set(CPACK_PACKAGE_NAME twinlift)
set(CPACK_PACKAGE_VENDOR "the twinlift authors")
set(CPACK_PACKAGE_CONTACT "the twinlift authors <twinlift@example.org>")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_COMPONENTS_ALL twinlift)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_ARCHIVE_TWINLIFT_FILE_NAME twinlift-${PROJECT_VERSION}-windows-x64)
else()
  set(CPACK_COMPONENTS_ALL twinlift libklib-dev)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_ARCHIVE_TWINLIFT_FILE_NAME twinlift-${PROJECT_VERSION}-linux)
  set(CPACK_ARCHIVE_LIBKLIB-DEV_FILE_NAME libklib-dev-${PROJECT_VERSION}-linux)
  set(CPACK_GENERATOR TGZ)
  # Without dpkg-shlibdeps cpack would make a .deb that lacks the C and C++ run-time dependencies.
  find_program(KLIB_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(KLIB_DPKG_SHLIBDEPS)
    list(APPEND CPACK_GENERATOR DEB)
  else()
    message(WARNING "dpkg-shlibdeps (package dpkg-dev) not found: no .deb packages; scripts/setup installs it")
  endif()
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/twinlift")
  set(CPACK_DEBIAN_TWINLIFT_PACKAGE_NAME twinlift)
  set(CPACK_DEBIAN_TWINLIFT_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_TWINLIFT_PACKAGE_SHLIBDEPS ON)
  # One text each, its first line the summary (no package-wide summary: cpack would put it first).
  set(CPACK_DEBIAN_TWINLIFT_DESCRIPTION "moves the files two build-output trees share up one folder
twinlift pairs the files that have the same relative name in two folder
trees, compares each pair byte by byte and moves every identical pair up
one folder, durably and without overwriting anything.")
  set(CPACK_DEBIAN_LIBKLIB-DEV_PACKAGE_NAME libklib-dev)
  set(CPACK_DEBIAN_LIBKLIB-DEV_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_LIBKLIB-DEV_PACKAGE_DEPENDS "zlib1g-dev")
  set(CPACK_DEBIAN_LIBKLIB-DEV_DESCRIPTION "files, paths, dates, text and console support library (static)
klib is the C++17 library under twinlift: file lists, paths and directory
search, folder upkeep, file dates, UTF-8/UTF-16, gzip streams, memory with
diagnostics and console output. This package holds the headers, the static
library and its CMake and pkg-config files.")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()
include(CPack)
