# Cross build for 64-bit (x64) Windows with MinGW-w64; programs run under
# Wine in a 64-bit prefix.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(VORN_MINGW_TRIPLE x86_64-w64-mingw32)
set(VORN_WINE_ARCH win64)
include(${CMAKE_CURRENT_LIST_DIR}/MinGW-w64.cmake)
