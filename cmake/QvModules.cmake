# How a component is declared, the same way in every CMakeLists.txt:
# - sources, tests and fuzz targets are listed by name: no file(GLOB) (nor GLOB then remove), and
#   folders are added with add_subdirectory without an EXISTS guard;
# - each source is compiled once per build: code that a module, its tests and its fuzz targets
#   share is one OBJECT or STATIC library that they all link (scripts/check_sources_once);
# - public headers live in the component's include/ folder, the rest is private to it; a module
#   loaded at run time (LoadLibraryW) offers its headers as an INTERFACE target <name>_headers,
#   which its users link instead of reading another target's include directories;
# - a component sets compile options and flags only on its own targets.
# Modules keep their Windows file names: qv_module(target qvbase.dll ...) builds an ELF shared
# object named exactly qvbase.dll with that SONAME, so dlopen and DT_NEEDED use the Windows name.
function(qv_module target file_name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${file_name} PREFIX "" SUFFIX "" NO_SONAME OFF
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${target} PRIVATE "-Wl,-soname,${file_name}")
  # clang links its sanitizer runtime into executables only, so the fuzz build's modules leave
  # those symbols to the program; the other builds check that nothing is left undefined.
  if(NOT QV_FUZZ)
    target_link_options(${target} PRIVATE "-Wl,--no-undefined")
  endif()
  if(ARG_LIBS)
    target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  endif()
  if(ARG_INCLUDES)
    target_include_directories(${target} PUBLIC ${ARG_INCLUDES})
  endif()
endfunction()
