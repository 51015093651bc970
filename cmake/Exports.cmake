# The export list of VORN_Utils is src/library/VORN_Utils.def: thirteen
# lines "NAME@BYTES @ORDINAL", the names decorated as the 32-bit standard
# call convention decorates them. Everything else that names the exports is
# made from that file: the x64 module-definition file, the Linux version
# script, the test programs' table, and what the symbol-table checks expect.
# Usable from a project and from a cmake -P script alike.

# vorn_read_exports(DEF): sets VORN_EXPORT_NAMES, VORN_EXPORT_ORDINALS and
# VORN_EXPORT_BYTES (what a 32-bit callee removes from the stack), three
# lists in the .def's order.
function(vorn_read_exports def)
  file(STRINGS ${def} lines REGEX "^[ \t]+VORN_")
  set(names)
  set(ordinals)
  set(bytes)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[ \t]+(VORN_[A-Za-z0-9]+)@([0-9]+)[ \t]+@([0-9]+)[ \t]*$")
      message(FATAL_ERROR "${def}: not NAME@BYTES @ORDINAL: ${line}")
    endif()
    list(APPEND names ${CMAKE_MATCH_1})
    list(APPEND bytes ${CMAKE_MATCH_2})
    list(APPEND ordinals ${CMAKE_MATCH_3})
  endforeach()
  list(LENGTH names count)
  if(count EQUAL 0)
    message(FATAL_ERROR "${def} lists no exports")
  endif()
  set(VORN_EXPORT_NAMES ${names} PARENT_SCOPE)
  set(VORN_EXPORT_ORDINALS ${ordinals} PARENT_SCOPE)
  set(VORN_EXPORT_BYTES ${bytes} PARENT_SCOPE)
endfunction()

# vorn_write_export_files(DEF DIR): writes into DIR what the build takes
# from the list (each file only when its text changes):
#   VORN_Utils-x64.def   plain names at the same ordinals, for x64 and ARM64 Windows
#   VORN_Utils.map       the Linux version script: the names, nothing else
#   exports_table.inc    {"NAME", ORDINAL, BYTES}, lines for the tests
function(vorn_write_export_files def dir)
  vorn_read_exports(${def})
  string(CONCAT x64
    "; Written from src/library/VORN_Utils.def: the same names and\n"
    "; ordinals, undecorated (x64 and ARM64 have one calling convention).\n"
    "LIBRARY VORN_Utils.dll\nEXPORTS\n")
  set(map "{\n  global:\n")
  set(table "")
  foreach(name ordinal bytes IN ZIP_LISTS VORN_EXPORT_NAMES VORN_EXPORT_ORDINALS VORN_EXPORT_BYTES)
    string(APPEND x64 "  ${name} @${ordinal}\n")
    string(APPEND map "    ${name};\n")
    string(APPEND table "{\"${name}\", ${ordinal}, ${bytes}},\n")
  endforeach()
  string(APPEND map "  local: *;\n};\n")
  file(CONFIGURE OUTPUT ${dir}/VORN_Utils-x64.def CONTENT "${x64}" @ONLY)
  file(CONFIGURE OUTPUT ${dir}/VORN_Utils.map CONTENT "${map}" @ONLY)
  file(CONFIGURE OUTPUT ${dir}/exports_table.inc CONTENT "${table}" @ONLY)
endfunction()
