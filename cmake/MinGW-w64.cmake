# What both MinGW-w64 toolchain files share; they set VORN_MINGW_TRIPLE,
# CMAKE_SYSTEM_PROCESSOR and VORN_WINE_ARCH (win32 or win64) first.
#
# The -posix compilers are used: their C++ runtime has std::thread and
# std::mutex, which GoogleTest needs. The programs built with these files
# (the tests, above all) link the MinGW runtime statically, so that they run
# under Wine, which has no MinGW runtime DLL; VORN_Utils.dll does so
# wherever it is built (the top-level CMakeLists.txt).
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${VORN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VORN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VORN_MINGW_TRIPLE}-windres)
set(CMAKE_DLLTOOL ${VORN_MINGW_TRIPLE}-dlltool)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_FIND_ROOT_PATH /usr/${VORN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest, gtest_discover_tests and try_run start Windows programs through
# this wrapper: Wine, quiet, in a private prefix of the toolchain's width
# inside the build tree, with no input and a time limit.
set(CMAKE_CROSSCOMPILING_EMULATOR
  ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh --${VORN_WINE_ARCH} ${CMAKE_BINARY_DIR}/wineprefix)
