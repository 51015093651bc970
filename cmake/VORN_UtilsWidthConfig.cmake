# VORN_Utils for Windows, both widths in one tree (the zip, or two builds
# installed into one prefix): find_package with CMAKE_PREFIX_PATH=<the tree>
# finds this file in <the tree>/cmake/, which hands over to the package of
# the consumer's width in lib/x86/ or lib/x64/ (lib/arm64/ for ARM64).
include("${CMAKE_CURRENT_LIST_DIR}/VORN_UtilsWidthArch.cmake")
get_filename_component(_vorn_width_dir
  "${CMAKE_CURRENT_LIST_DIR}/../lib/${_vorn_arch}/cmake/VORN_Utils" ABSOLUTE)
unset(_vorn_arch)
include("${_vorn_width_dir}/VORN_UtilsConfig.cmake")
unset(_vorn_width_dir)
