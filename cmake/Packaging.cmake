# cpack: the installed tree as one archive, in one folder
# VORN_Utils-<version>-<system>/. Linux: a .tar.gz of the installed tree.
#
# Windows: one zip for both widths, as Windows developers lay them out:
# bin/x86/ and bin/x64/ with the DLL of each, lib/x86/ and lib/x64/ with the
# import libraries, the .def and the CMake and pkg-config files of each, and
# once for both the header, a README that says which DLL a host needs, the
# docs, the examples and the host bindings. Made from a 32-bit build with
#   -DVORN_PACKAGE_WITH=<the x64 build tree>
# (or the other way round); each build alone gives a zip of its own width.
set(CPACK_PACKAGE_NAME VORN_Utils)
set(CPACK_PACKAGE_VENDOR "VORN_Utils developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
if(WIN32)
  set(VORN_PACKAGE_WITH "" CACHE PATH
    "Build tree of the other Windows width, packaged in the same zip")
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};VORN_Utils;ALL;/")
  if(VORN_PACKAGE_WITH)
    list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${VORN_PACKAGE_WITH};VORN_Utils;ALL;/")
    set(CPACK_SYSTEM_NAME windows)
  elseif(VORN_WINDOWS_ARCH STREQUAL x64)
    set(CPACK_SYSTEM_NAME win64)
  elseif(VORN_WINDOWS_ARCH STREQUAL arm64)
    set(CPACK_SYSTEM_NAME winarm64)
  else()
    set(CPACK_SYSTEM_NAME win32)
  endif()

  configure_file(${CMAKE_CURRENT_LIST_DIR}/windows-package-README.md.in
    ${PROJECT_BINARY_DIR}/package-README.md @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/package-README.md DESTINATION . RENAME README.md
    COMPONENT development)
  install(FILES ${PROJECT_SOURCE_DIR}/examples/cpp/typical_exchange.cpp
    DESTINATION ${VORN_INSTALL_EXAMPLESDIR}/cpp COMPONENT development)
else()
  set(CPACK_GENERATOR TGZ)
  string(TOLOWER ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR} CPACK_SYSTEM_NAME)
endif()
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
include(CPack)
