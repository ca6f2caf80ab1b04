# Run by ctest (script mode) before the tests of one GoogleTest program: lists its cases and
# writes one ctest test per suite, so that the cases of a suite share one start of the program.
# A case that the cost file lists at LONG seconds or more runs alone under its own name: it gains
# nothing from sharing a start, and a suite of long cases in one process would end a parallel
# run on one core. A suite left with one case is named after that case.
#
# Variables: EXE, WORKDIR, OUT (the ctest file to write), TIMEOUT (of the listing), COSTS (ctest
# cost data: name runs seconds), LONG, TEST_ENV (the tests' environment, a list), LAUNCHER (a
# command, a list, that each test's program runs under; the listing runs without it).

cmake_policy(PUSH)
cmake_policy(SET CMP0057 NEW)  # if(IN_LIST)

# gtest's summary when cases skipped themselves and none failed (a failure lists FAILED lines
# after the skipped ones): one skipped case marks the whole test skipped, never a failed one.
set(qvu_skipped_only [=[listed below:\n(\\[  SKIPPED \\] [^\n]*\n)+(\n *YOU HAVE [0-9]+ DISABLED TESTS?\n)?\n*$]=])

execute_process(COMMAND "${EXE}" --gtest_list_tests
                WORKING_DIRECTORY "${WORKDIR}" TIMEOUT ${TIMEOUT}
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "listing the tests of ${EXE} failed (${status}):\n${listing}\n${errors}")
endif()

set(long_cases "")
if(EXISTS "${COSTS}")
  file(STRINGS "${COSTS}" cost_lines REGEX "^[^# ]+ [0-9]+ [0-9.]+$")
  foreach(line IN LISTS cost_lines)
    string(REGEX MATCH "^([^ ]+) [0-9]+ ([0-9]+)" match "${line}")
    if(CMAKE_MATCH_2 GREATER_EQUAL LONG)
      list(APPEND long_cases "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endif()

# Parameter comments ("  # GetParam() = ...") may hold any character; names hold none of ";[]".
string(REGEX REPLACE "  #[^\n]*" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(cases_${suite} "")
  elseif(line MATCHES "^  ([^ ]+)$")
    list(APPEND cases_${suite} "${suite}.${CMAKE_MATCH_1}")
  endif()
endforeach()

set(launcher_words "")
foreach(word IN LISTS LAUNCHER)
  string(APPEND launcher_words " [==[${word}]==]")
endforeach()

set(script "set(qvu_skipped_only \"${qvu_skipped_only}\")\n")
macro(add_group name filter)
  string(APPEND script
    "add_test([==[${name}]==] ${launcher_words} [==[${EXE}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==]"
    " SKIP_REGULAR_EXPRESSION \"\${qvu_skipped_only}\" ENVIRONMENT [==[${TEST_ENV}]==])\n")
endmacro()

foreach(suite IN LISTS suites)
  set(rest "")
  set(apart "")
  foreach(case IN LISTS cases_${suite})
    if(case IN_LIST long_cases)
      add_group("${case}" "${case}")
      list(APPEND apart "${case}")
    else()
      list(APPEND rest "${case}")
    endif()
  endforeach()
  list(LENGTH rest count)
  if(count EQUAL 1)
    add_group("${rest}" "${rest}")
  elseif(count GREATER 1)
    set(filter "${suite}.*")
    if(apart)
      list(JOIN apart ":" excluded)
      string(APPEND filter "-${excluded}")
    endif()
    add_group("${suite}.*" "${filter}")
  endif()
endforeach()

file(WRITE "${OUT}" "${script}")
cmake_policy(POP)
