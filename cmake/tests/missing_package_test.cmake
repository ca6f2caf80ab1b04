# A required header, program or file that is not there stops the configuration, naming the
# Debian package to install; one that is there configures.
include(${CMAKE_CURRENT_LIST_DIR}/work_folder.cmake)
foreach(case "HEADER|qvu-no-such-header.h|libhbaapi-dev|1"
             "PROGRAM|qvu-no-such-program|tftpd-hpa|1"
             "FILE|/qvu/no/such/file|python3|1"
             "HEADER|stdio.h|build-essential|0"
             "HEADER|stdio.h|no-such-package|1")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 kind)
  list(GET case 1 name)
  list(GET case 2 package)
  list(GET case 3 fails)
  qvu_test_work_folder(work)
  file(MAKE_DIRECTORY ${work}/src)
  file(WRITE ${work}/src/CMakeLists.txt
    "cmake_minimum_required(VERSION 3.25)\nproject(probe C)\ninclude(${MODULE})\n"
    "qvu_require(${kind} PROBE_PATH ${name} ${package})\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${work}/src -B ${work}/build
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  file(REMOVE_RECURSE ${work})
  if(fails AND result EQUAL 0)
    message(FATAL_ERROR "${kind} ${name} configured without error")
  elseif(NOT fails AND NOT result EQUAL 0)
    message(FATAL_ERROR "${kind} ${name} (${package}) failed:\n${err}")
  elseif(fails AND NOT err MATCHES "${package}")
    message(FATAL_ERROR "${kind} ${name}: the error does not name ${package}:\n${err}")
  endif()
endforeach()
