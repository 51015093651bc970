# The Windows side of VORN_Utils: VORN_Utils.dll (x86, x64 or ARM64) with its
# export table, version resource and import libraries. Included by the
# top-level CMakeLists.txt after the VORN_Utils target is defined and the
# export files are written (cmake/Exports.cmake).
enable_language(RC)

# The target's architecture, as its compiler sees it (the pointer size
# alone would call ARM64 x64): x86, x64 or arm64 names the folders, and
# llvm-dlltool writes the import library for that machine.
include(CheckSourceCompiles)
check_source_compiles(C [[
#if !defined(__aarch64__) && !defined(_M_ARM64)
#error not ARM64
#endif
int vorn_arm64;]] VORN_WINDOWS_ARM64)
if(VORN_WINDOWS_ARM64)
  set(VORN_WINDOWS_ARCH arm64)
  set(vorn_llvm_machine arm64)
elseif(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(VORN_WINDOWS_ARCH x64)
  set(vorn_llvm_machine i386:x86-64)
else()
  set(VORN_WINDOWS_ARCH x86)
  set(vorn_llvm_machine i386)
endif()
# x86 alone decorates the names (the standard call convention); on x64 and
# ARM64 the same names and ordinals are plain.
if(VORN_WINDOWS_ARCH STREQUAL x86)
  set(vorn_def ${VORN_EXPORTS_DEF})
else()
  set(vorn_def ${VORN_EXPORTS_DIR}/VORN_Utils-x64.def)
endif()

# Installed as Windows developers keep both widths side by side: the DLL in
# bin/x86/ or bin/x64/ (bin/arm64/ for ARM64), the import libraries and the
# rest of lib/ in lib/x86/ or lib/x64/ (the Windows zip holds both, see
# Packaging.cmake).
# A tree configured before this rule holds GNUInstallDirs' plain bin and
# lib: those give way too.
foreach(kind BIN LIB)
  string(TOLOWER ${kind} plain)
  if(NOT DEFINED CACHE{CMAKE_INSTALL_${kind}DIR} OR CMAKE_INSTALL_${kind}DIR STREQUAL plain)
    set(CMAKE_INSTALL_${kind}DIR ${plain}/${VORN_WINDOWS_ARCH} CACHE PATH
      "Installed below the prefix (${plain}/x86, ${plain}/x64 or ${plain}/arm64)" FORCE)
  endif()
endforeach()
if(VORN_INSTALL_CMAKEDIR STREQUAL "lib/cmake/VORN_Utils")
  unset(VORN_INSTALL_CMAKEDIR CACHE)
endif()
include(GNUInstallDirs)

# The DLL and every test program land in one directory, where Windows looks
# for the DLLs a program imports.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)

# The DLL has a version resource and no "lib" in its name; a static build
# (BUILD_SHARED_LIBS=OFF) makes libVORN_Utils.a, found by -lVORN_Utils.
if(VORN_UTILS_SHARED)
  configure_file(${PROJECT_SOURCE_DIR}/src/library/VORN_Utils.rc.in
    ${PROJECT_BINARY_DIR}/VORN_Utils.rc @ONLY)
  target_sources(VORN_Utils PRIVATE ${PROJECT_BINARY_DIR}/VORN_Utils.rc)
  set_target_properties(VORN_Utils PROPERTIES PREFIX "")
endif()

set_target_properties(VORN_Utils PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
  ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}
  LINK_DEPENDS ${vorn_def})

if(MINGW AND VORN_UTILS_SHARED)
  # The .def fixes names and ordinals; on x86 --kill-at drops the @N from
  # the exported names. No other symbol is exported. No time stamp goes into
  # the image, so that the same sources give the same file; ld keeps its
  # defaults of relocatable (DYNAMIC_BASE), NX_COMPAT and, on x64,
  # HIGH_ENTROPY_VA, which windows.export_table checks.
  target_link_options(VORN_Utils PRIVATE ${vorn_def} -Wl,--kill-at -Wl,--no-insert-timestamp)

  # The import library that ld writes names the x86 functions without @N,
  # which a host compiled against the __stdcall declarations cannot link
  # with. Write it again from the .def: VORN_Utils.lib with llvm-dlltool,
  # whose members are short import records, which every linker takes at its
  # defaults (x86 /SAFESEH included, which refuses GNU dlltool's members),
  # GNU ld too; and libVORN_Utils.dll.a with GNU dlltool, which ld finds for
  # -lVORN_Utils. VORN_Utils.lib is the target's import library, so that
  # whatever links the target, here or through the installed CMake package
  # (its IMPORTED_IMPLIB), links the one that every toolchain takes. Both
  # are written in their own directory under their own plain names, so no
  # path of the build machine goes into them.
  set_target_properties(VORN_Utils PROPERTIES IMPORT_PREFIX "" IMPORT_SUFFIX .lib)
  if(CMAKE_DLLTOOL)
    set(VORN_DLLTOOL ${CMAKE_DLLTOOL})
  else()
    find_program(VORN_DLLTOOL NAMES ${VORN_MINGW_TRIPLE}-dlltool dlltool REQUIRED)
  endif()
  find_program(VORN_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 llvm-dlltool-15 REQUIRED)
  set(vorn_gnu_lib ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/libVORN_Utils.dll.a)
  add_custom_command(TARGET VORN_Utils POST_BUILD
    COMMAND ${VORN_DLLTOOL} -k --def ${vorn_def} --dllname VORN_Utils.dll
            --output-lib libVORN_Utils.dll.a
    COMMAND ${VORN_LLVM_DLLTOOL} -m ${vorn_llvm_machine} -k -d ${vorn_def}
            -D VORN_Utils.dll -l $<TARGET_LINKER_FILE_NAME:VORN_Utils>
    WORKING_DIRECTORY ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}
    BYPRODUCTS ${vorn_gnu_lib}
    COMMENT "Writing the import libraries of VORN_Utils.dll"
    VERBATIM)

  # The DLL, VORN_Utils.lib and the header are installed with the other
  # targets; these two belong to Windows alone.
  if(VORN_INSTALL)
    install(FILES ${vorn_gnu_lib} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
    install(FILES ${vorn_def} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
      RENAME VORN_Utils.def)
  endif()
endif()
