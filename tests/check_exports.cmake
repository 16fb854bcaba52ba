# Compares the dynamic symbols that MotionSteps.so defines with the list the
# module promises: the two entry points, the interface identifiers, the
# global collection and the twelve component-name records.
# Usage: cmake -DREADELF=... -DMODULE=... -DEXPECTED=... -P check_exports.cmake
execute_process(COMMAND ${READELF} --dyn-syms -W ${MODULE} OUTPUT_VARIABLE table RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${MODULE}")
endif()
string(REPLACE "\n" ";" lines "${table}")
set(defined "")
foreach(line ${lines})
  # Num: Value Size Type Bind Vis Ndx Name
  if(line MATCHES "^ *[0-9]+: +[0-9a-fA-F]+ +[0-9]+ +(FUNC|OBJECT|NOTYPE) +(GLOBAL|WEAK) +DEFAULT +([0-9]+) +([^ @]+)")
    list(APPEND defined ${CMAKE_MATCH_4})
  endif()
endforeach()
list(SORT defined)
list(REMOVE_DUPLICATES defined)
# Symbols the toolchain itself may add.
list(FILTER defined EXCLUDE REGEX "^__odr_asan")
list(FILTER defined EXCLUDE REGEX "^(_init|_fini|_edata|_end|__bss_start|__end__|_bss_end__|__bss_end__|__bss_start__)$")
file(STRINGS ${EXPECTED} expected)
list(SORT expected)
if(NOT defined STREQUAL expected)
  set(extra ${defined})
  list(REMOVE_ITEM extra ${expected})
  set(missing ${expected})
  list(REMOVE_ITEM missing ${defined})
  message(FATAL_ERROR "exported symbols differ\n  unexpected: ${extra}\n  missing: ${missing}")
endif()
list(LENGTH defined count)
message(STATUS "${count} exported symbols, as promised")
