# The project's VERSION is the one version number. The public header carries
# it too, as literal macros, so that a host needs nothing but that one file
# (and a copy of it taken from the sources is right as well); this check
# keeps the two equal and stops the configure step when they are not.
set(vorn_header ${PROJECT_SOURCE_DIR}/include/VORN_Utils.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${vorn_header})
file(STRINGS ${vorn_header} vorn_version_lines
  REGEX "^#define VORN_UTILS_VERSION_(MAJOR|MINOR|PATCH|STRING) ")
foreach(part MAJOR MINOR PATCH STRING)
  set(vorn_header_${part} "")
  foreach(line IN LISTS vorn_version_lines)
    if(line MATCHES "^#define VORN_UTILS_VERSION_${part} +\"?([0-9.]+)\"?$")
      set(vorn_header_${part} ${CMAKE_MATCH_1})
    endif()
  endforeach()
endforeach()
set(vorn_expected
  "${PROJECT_VERSION_MAJOR};${PROJECT_VERSION_MINOR};${PROJECT_VERSION_PATCH};${PROJECT_VERSION}")
set(vorn_found
  "${vorn_header_MAJOR};${vorn_header_MINOR};${vorn_header_PATCH};${vorn_header_STRING}")
if(NOT vorn_found STREQUAL vorn_expected)
  message(FATAL_ERROR
    "include/VORN_Utils.h says version ${vorn_header_MAJOR}.${vorn_header_MINOR}."
    "${vorn_header_PATCH} (\"${vorn_header_STRING}\"), the project says ${PROJECT_VERSION}: "
    "set VORN_UTILS_VERSION_MAJOR, _MINOR, _PATCH and _STRING to match project(VERSION).")
endif()
