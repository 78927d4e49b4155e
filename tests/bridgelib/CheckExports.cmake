# Fails unless the dynamic symbols that LIBRARY defines are exactly the
# names in EXPECTED (one per line).
#   cmake -DNM=nm -DLIBRARY=libBriskDLL.so -DEXPECTED=exports.txt -P CheckExports.cmake

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
    OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${errors}")
endif()

set(actual "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
    # "<address> <type> <name>", or "<type> <name>" for absolute symbols
    if(line MATCHES "([^ ]+)$")
        list(APPEND actual "${CMAKE_MATCH_1}")
    endif()
endforeach()

file(STRINGS ${EXPECTED} expected)
list(FILTER expected EXCLUDE REGEX "^(#.*)?$")

set(extra ${actual})
list(REMOVE_ITEM extra ${expected})
set(missing ${expected})
list(REMOVE_ITEM missing ${actual})
list(LENGTH actual count)
if(extra OR missing)
    message(FATAL_ERROR "${LIBRARY} defines ${count} dynamic symbols.\n"
                        "Not expected: ${extra}\nMissing: ${missing}")
endif()
list(LENGTH expected wanted)
if(NOT count EQUAL wanted)
    message(FATAL_ERROR "${LIBRARY}: ${count} dynamic symbols for ${wanted} names (duplicates?)")
endif()
message(STATUS "${LIBRARY}: exactly the ${count} exports")
