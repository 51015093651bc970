# Compiles the files under fixtures/ into a test as byte arrays, so that the
# test reads them the same way everywhere, under Wine included, without
# opening files at run time. Declared in base64/base64_fixtures.h.
function(vorn_embed_base64_fixtures target)
  file(GLOB files CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/fixtures/*.bin
    ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/fixtures/*.b64)
  list(SORT files)
  # A changed file is embedded again at the next build.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${files})
  set(arrays "")
  set(entries "")
  set(index 0)
  foreach(path IN LISTS files)
    get_filename_component(name ${path} NAME)
    file(READ ${path} hex HEX)
    string(LENGTH "${hex}" hex_length)
    math(EXPR size "${hex_length} / 2")
    if(size EQUAL 0)
      set(bytes "0")
    else()
      string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    endif()
    string(APPEND arrays "const unsigned char kFile${index}[] = {${bytes}};\n")
    string(APPEND entries "    {\"${name}\", kFile${index}, ${size}},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/base64_fixtures.cc)
  file(CONFIGURE OUTPUT ${out} @ONLY CONTENT [[
// Made by tests/base64/embed_fixtures.cmake from tests/base64/fixtures/.
#include "base64/base64_fixtures.h"

namespace vorn {
namespace test_support {
namespace {

@arrays@
}  // namespace

const EmbeddedFile kBase64Fixtures[] = {
@entries@};
const std::size_t kBase64FixtureCount = sizeof kBase64Fixtures / sizeof kBase64Fixtures[0];

}  // namespace test_support
}  // namespace vorn
]])
  target_sources(${target} PRIVATE ${out})
endfunction()
