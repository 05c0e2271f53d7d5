# cmake -DNM=<nm> -DOBJECTS=<a;b;...> -P namespace_check.cmake
# Fails when an object of the library defines a C++ function or variable outside `richpane::` (the
# exports keep C names). Weak definitions are instances of inline code and templates, the
# standard library's and the platform's among them, and are not looked at.
set(allowed "^_Z(N|NK|TV|TI|TS|TH|TW|GV|ZN)?8richpane|^_Z(TV|TI|TS|GV)N8richpane|^_ZN(K)?S[abdiost]|^_ZS[abdiost]|^_ZN(K)?9__gnu_cxx|^_ZN(K)?2qv")
set(stray)
foreach(object IN LISTS OBJECTS)
  execute_process(COMMAND ${NM} --defined-only ${object} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" symbols "${symbols}")
  foreach(line IN LISTS symbols)
    if(line MATCHES "^[0-9a-f]+ [TDBR] (_Z[^ ]+)$")
      set(name ${CMAKE_MATCH_1})
      if(NOT name MATCHES "${allowed}")
        list(APPEND stray "${name} (${object})")
      endif()
    endif()
  endforeach()
endforeach()
if(stray)
  list(JOIN stray "\n  " text)
  message(FATAL_ERROR "names outside richpane::\n  ${text}")
endif()
