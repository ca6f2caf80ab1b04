# A project that lists a component folder which is not there must fail to configure, naming it.
# So must one whose folder is there but left out of the list.
include(${CMAKE_CURRENT_LIST_DIR}/work_folder.cmake)
foreach(case "present unlisted absent|/absent[ \n]+is[ \n]+missing" "present|/unlisted[ \n]+is[ \n]+not[ \n]+listed")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 listed)
  list(GET case 1 expected)
  qvu_test_work_folder(work)
  foreach(dir present unlisted tests)
    file(MAKE_DIRECTORY ${work}/src/${dir})
    file(WRITE ${work}/src/${dir}/CMakeLists.txt "")
  endforeach()
  file(WRITE ${work}/src/CMakeLists.txt
    "cmake_minimum_required(VERSION 3.25)\nproject(probe NONE)\ninclude(${MODULE})\n"
    "qvu_check_components_listed(${listed})\nqvu_add_components(${listed})\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${work}/src -B ${work}/build
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  file(REMOVE_RECURSE ${work})
  if(result EQUAL 0)
    message(FATAL_ERROR "listing '${listed}' configured without error")
  endif()
  if(NOT err MATCHES "${expected}")
    message(FATAL_ERROR "listing '${listed}': expected '${expected}' in:\n${err}")
  endif()
endforeach()
