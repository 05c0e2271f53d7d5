# qv_fuzz(name SOURCES ... LIBS ...): a libFuzzer target, built only in the fuzz configuration
# (clang, -DQV_FUZZ=ON) as part of fuzz_all, with the testing/ library for its temporary files;
# scripts/fuzz runs each for a bounded time.
if(QV_FUZZ)
  add_custom_target(fuzz_all)
  # Undefined behaviour ends the run as a crash does, so the stage fails on it.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()
function(qv_fuzz name)
  if(NOT QV_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} qv_testing)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzz_all ${name})
endfunction()
