# cmake --install: the header, the library, a CMake package and a
# pkg-config file. Windows: the DLL goes to bin/, its import library to lib/
# (the module-definition file is installed with the other Windows rules).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VORN_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/VORN_Utils
  CACHE STRING "Where the CMake package files go, below the prefix")
if(WIN32)
  set(VORN_INSTALL_EXAMPLESDIR examples)
else()
  set(VORN_INSTALL_EXAMPLESDIR ${CMAKE_INSTALL_DOCDIR}/examples)
endif()

install(TARGETS VORN_Utils EXPORT VORN_UtilsTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
          NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/VORN_Utils.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

# find_package(VORN_Utils CONFIG) gives VORN_Utils::VORN_Utils, the same
# name that the build tree's alias has.
install(EXPORT VORN_UtilsTargets
  NAMESPACE VORN_Utils::
  DESTINATION ${VORN_INSTALL_CMAKEDIR} COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/VORN_UtilsConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VORN_UtilsConfig.cmake
  INSTALL_DESTINATION ${VORN_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VORN_UtilsConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/VORN_UtilsConfig.cmake
  ${PROJECT_BINARY_DIR}/VORN_UtilsConfigVersion.cmake
  DESTINATION ${VORN_INSTALL_CMAKEDIR} COMPONENT development)
# Windows keeps both widths in one tree, each package in lib/<arch>/, where
# find_package does not look: cmake/ at the top, where it looks first,
# picks the consumer's width. Every build installs the same three files.
if(WIN32 AND CMAKE_INSTALL_LIBDIR STREQUAL "lib/${VORN_WINDOWS_ARCH}")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/VORN_UtilsWidthConfigVersion.cmake.in
    ${PROJECT_BINARY_DIR}/width/VORN_UtilsConfigVersion.cmake @ONLY)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/VORN_UtilsWidthConfig.cmake
    DESTINATION cmake RENAME VORN_UtilsConfig.cmake COMPONENT development)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/VORN_UtilsWidthArch.cmake
    DESTINATION cmake COMPONENT development)
  install(FILES ${PROJECT_BINARY_DIR}/width/VORN_UtilsConfigVersion.cmake
    DESTINATION cmake COMPONENT development)
endif()

# pkg-config finds the tree wherever it was unpacked: every path is taken
# relative to the .pc file itself.
set(VORN_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH vorn_pc_to_prefix
  /prefix/${VORN_INSTALL_PKGCONFIGDIR} /prefix)
string(REGEX REPLACE "/$" "" vorn_pc_to_prefix "${vorn_pc_to_prefix}")
# The static library is no DLL: Windows hosts declare its functions without
# dllimport. It needs nothing but the C runtime, so --static adds nothing.
if(VORN_UTILS_SHARED)
  set(vorn_pc_cflags "")
else()
  set(vorn_pc_cflags " -DVORN_UTILS_NO_DLLIMPORT")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/VORN_Utils.pc.in
  ${PROJECT_BINARY_DIR}/VORN_Utils.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/VORN_Utils.pc
  DESTINATION ${VORN_INSTALL_PKGCONFIGDIR} COMPONENT development)

# The C host, as a starting point.
install(FILES ${PROJECT_SOURCE_DIR}/examples/c/typical_exchange.c
  DESTINATION ${VORN_INSTALL_EXAMPLESDIR}/c COMPONENT development)

# The bindings for other languages (without their tests) and the pages that
# explain them. On Windows they sit at the top of the tree, where the Python
# module finds the DLL in ../../bin.
if(WIN32)
  set(VORN_INSTALL_BINDINGSDIR bindings)
  set(VORN_INSTALL_DOCSDIR docs)
else()
  set(VORN_INSTALL_BINDINGSDIR ${CMAKE_INSTALL_DATADIR}/VORN_Utils/bindings)
  set(VORN_INSTALL_DOCSDIR ${CMAKE_INSTALL_DOCDIR})
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/bindings/
  DESTINATION ${VORN_INSTALL_BINDINGSDIR} COMPONENT development
  PATTERN tests EXCLUDE
  PATTERN .gitignore EXCLUDE
  PATTERN __pycache__ EXCLUDE
  PATTERN *.egg-info EXCLUDE
  PATTERN build EXCLUDE
  PATTERN node_modules EXCLUDE)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/
  DESTINATION ${VORN_INSTALL_DOCSDIR} COMPONENT development
  FILES_MATCHING PATTERN *.md)
