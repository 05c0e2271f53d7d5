# The default system folder (<folder of libwin32.so>/system) with empty stand-ins for the compiler
# run-time libraries that callers probe for, and the modules the loader tests load.
set(QV_SYSTEM_DIR ${QV_BIN_DIR}/system)
add_library(system_stand_in OBJECT kernel/system/stand_in.c)
foreach(name VCRUNTIME140.dll VCRUNTIME140_1.dll msvcp140.dll)
  string(MAKE_C_IDENTIFIER ${name} id)
  add_library(system_${id} SHARED $<TARGET_OBJECTS:system_stand_in>)
  set_target_properties(system_${id} PROPERTIES OUTPUT_NAME ${name} PREFIX "" SUFFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${QV_SYSTEM_DIR})
  target_link_options(system_${id} PRIVATE "-Wl,-soname,${name}")
  add_dependencies(win32_kernel system_${id})
endforeach()

qv_module(win32_fixture_module QvModFixture.dll SOURCES kernel/tests/fixtures/fixture_module.cpp LIBS win32_kernel)
set_target_properties(win32_fixture_module PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${QV_BIN_DIR}/fixtures)
qv_module(win32_fixture_self_lookup QvModSelfLookup.dll SOURCES kernel/tests/fixtures/self_lookup.cpp LIBS win32_kernel)
set_target_properties(win32_fixture_self_lookup PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${QV_BIN_DIR}/fixtures)
# A module whose import is out of the loader's reach, for the missing-import error.
qv_module(win32_fixture_gone QvModGone.dll SOURCES kernel/tests/fixtures/gone.cpp)
set_target_properties(win32_fixture_gone PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${QV_BIN_DIR}/fixtures/gone)
qv_module(win32_fixture_needs_missing QvModNeedsMissing.dll SOURCES kernel/tests/fixtures/needs_missing.cpp
  LIBS win32_fixture_gone)
set_target_properties(win32_fixture_needs_missing PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${QV_BIN_DIR}/fixtures
  SKIP_BUILD_RPATH ON)
add_dependencies(win32_kernel_test win32_fixture_module win32_fixture_self_lookup win32_fixture_needs_missing)
# A module with an import that defines a name the loader tests' program exports too: which one the
# module binds to shows its binding order.
qv_module(win32_fixture_binding_import QvModBindingImport.dll SOURCES kernel/tests/fixtures/binding_import.cpp)
qv_module(win32_fixture_binding QvModBinding.dll SOURCES kernel/tests/fixtures/binding.cpp
  LIBS win32_fixture_binding_import)
set_target_properties(win32_fixture_binding_import win32_fixture_binding PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${QV_BIN_DIR}/fixtures/binding)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/binding_exports.list "{ QvBindingWinner; };\n")
target_link_options(win32_kernel_test PRIVATE "-Wl,--dynamic-list=${CMAKE_CURRENT_BINARY_DIR}/binding_exports.list")
add_dependencies(win32_kernel_test win32_fixture_binding)
