# The Windows side of VORN_Utils: VORN_Utils.dll with its export table,
# version resource and import libraries. Included by the top-level
# CMakeLists.txt after the VORN_Utils target is defined.
enable_language(RC)
include(GNUInstallDirs)

set(vorn_def ${PROJECT_SOURCE_DIR}/src/library/VORN_Utils.def)

# The DLL and every test program land in one directory, where Windows looks
# for the DLLs a program imports.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)

# Hosts do not have the MinGW runtime DLLs (libgcc_s, libstdc++,
# libwinpthread): link them in, here and in every program built after this.
if(MINGW)
  add_link_options(-static)
endif()

configure_file(${PROJECT_SOURCE_DIR}/src/library/VORN_Utils.rc.in
  ${PROJECT_BINARY_DIR}/VORN_Utils.rc @ONLY)
target_sources(VORN_Utils PRIVATE ${PROJECT_BINARY_DIR}/VORN_Utils.rc)

set_target_properties(VORN_Utils PROPERTIES
  PREFIX ""
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
  ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}
  LINK_DEPENDS ${vorn_def})

if(MINGW)
  # The .def fixes names and ordinals; --kill-at drops the @N from the
  # exported names. No other symbol is exported.
  target_link_options(VORN_Utils PRIVATE -static ${vorn_def} -Wl,--kill-at)

  # The import library that ld writes names the functions without @N, which
  # a host compiled against the __stdcall declarations cannot link with.
  # Write it again from the decorated .def, and a VORN_Utils.lib the same
  # way for hosts whose linker looks for that name.
  if(CMAKE_DLLTOOL)
    set(VORN_DLLTOOL ${CMAKE_DLLTOOL})
  else()
    find_program(VORN_DLLTOOL NAMES ${VORN_MINGW_TRIPLE}-dlltool dlltool REQUIRED)
  endif()
  set(vorn_lib ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/VORN_Utils.lib)
  add_custom_command(TARGET VORN_Utils POST_BUILD
    COMMAND ${VORN_DLLTOOL} -k --def ${vorn_def} --dllname VORN_Utils.dll
            --output-lib $<TARGET_LINKER_FILE:VORN_Utils>
    COMMAND ${VORN_DLLTOOL} -k --def ${vorn_def} --dllname VORN_Utils.dll
            --output-lib ${vorn_lib}
    BYPRODUCTS ${vorn_lib}
    COMMENT "Writing the import libraries of VORN_Utils.dll"
    VERBATIM)

  # The DLL, its import library and the header are installed with the
  # other targets; these two belong to Windows alone.
  install(FILES ${vorn_lib} ${vorn_def}
    DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
endif()
