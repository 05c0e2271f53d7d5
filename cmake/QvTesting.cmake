# GoogleTest is built from the Debian source package with this build's own flags, so the
# sanitizer and 32-bit builds link a matching copy.
if(EXISTS /usr/src/googletest/CMakeLists.txt)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(t gtest gtest_main gmock gmock_main)
    if(TARGET ${t})
      target_compile_options(${t} PRIVATE -w)
    endif()
  endforeach()
else()
  find_package(GTest REQUIRED)
  add_library(gtest ALIAS GTest::gtest)
  add_library(gtest_main ALIAS GTest::gtest_main)
  add_library(gmock ALIAS GTest::gmock)
endif()
include(GoogleTest)

# qv_test(name SOURCES ... LIBS ... [LABELS ...]): one test program, each of its cases a ctest
# test, linked with the testing/ library (temporary and output folders). Tests see no settings
# file and the synthetic fonts (fixed metrics); a test that needs FreeType's fonts selects that
# provider itself. (One ENVIRONMENT_MODIFICATION entry only: the discovered tests' properties
# are a flat list, so a second entry would shift the labels.) Programs whose cases run threads carry the label tsan: the ThreadSanitizer
# configuration builds them (target tsan_tests) and runs them (ctest -L tsan).
add_custom_target(tsan_tests)
function(qv_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} qv_testing gmock gtest gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QV_SETTINGS=${CMAKE_BINARY_DIR}/no-settings.ini"
               ENVIRONMENT_MODIFICATION "QV_FontProvider=set:synthetic"
               LABELS "${ARG_LABELS}")
  if("tsan" IN_LIST ARG_LABELS)
    add_dependencies(tsan_tests ${name})
  endif()
endfunction()
