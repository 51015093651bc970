# Cross build for 32-bit (x86) Windows with MinGW-w64; programs run under
# Wine in a 32-bit prefix.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(VORN_MINGW_TRIPLE i686-w64-mingw32)
set(VORN_WINE_ARCH win32)
include(${CMAKE_CURRENT_LIST_DIR}/MinGW-w64.cmake)
