# VORN_Utils for Windows, both widths in one tree (the zip, or two builds
# installed into one prefix): find_package with CMAKE_PREFIX_PATH=<the tree>
# finds this file in <the tree>/cmake/, which hands over to the package of
# the consumer's width in lib/x86/ or lib/x64/.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(_vorn_arch x64)
else()
  set(_vorn_arch x86)
endif()
get_filename_component(_vorn_width_dir
  "${CMAKE_CURRENT_LIST_DIR}/../lib/${_vorn_arch}/cmake/VORN_Utils" ABSOLUTE)
unset(_vorn_arch)
include("${_vorn_width_dir}/VORN_UtilsConfig.cmake")
unset(_vorn_width_dir)
