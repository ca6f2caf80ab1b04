# Runs the benchmark quickly and checks the form (not the value) of its last line: by default
# "crc32 ratio vs zlib: N.NN"; other benchmarks pass -DLABEL="<their label>".
if(NOT DEFINED LABEL)
  set(LABEL "crc32 ratio vs zlib")
endif()
execute_process(COMMAND ${BENCH} --quick OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${BENCH} failed: ${rc}")
endif()
string(STRIP "${out}" out)
string(REGEX REPLACE ".*\n" "" last "${out}")
if(NOT last MATCHES "^${LABEL}: [0-9]+\\.[0-9][0-9]$")
  message(FATAL_ERROR "unexpected last line: '${last}'")
endif()
