# The simulated host's programs that a sanitizer tree takes from a normal tree (../programs.cmake):
# TREE, the tree whose programs this tree runs, holds no program the list leaves out (a new
# stand-in would be missing from a tree that links the listed ones); a probe project linking them
# from a folder fails to configure when the folder lacks any or is the probe's own tree, links each
# to that folder's file, and drops those links when configured to build the programs itself.
include(${MODULE})

file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${TREE} ${TREE}/sim/bin/*)
if(EXISTS ${TREE}/bin/hxsim)
  list(APPEND found bin/hxsim)
endif()
set(unlisted ${found})
list(REMOVE_ITEM unlisted ${QVU_SIM_PROGRAMS})
set(absent ${QVU_SIM_PROGRAMS})
list(REMOVE_ITEM absent ${found})
if(unlisted OR absent)
  message(FATAL_ERROR "${TREE}: programs not in QVU_SIM_PROGRAMS: '${unlisted}'; listed but not "
                      "built: '${absent}'")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/tests/work_folder.cmake)
qvu_test_work_folder(work)
foreach(program IN LISTS QVU_SIM_PROGRAMS)
  file(WRITE ${work}/from/${program} "${program}\n")
endforeach()
file(MAKE_DIRECTORY ${work}/empty)

function(configure_probe call)
  file(WRITE ${work}/src/CMakeLists.txt
    "cmake_minimum_required(VERSION 3.25)\nproject(probe NONE)\ninclude(${MODULE})\n${call}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -G ${GENERATOR} -S ${work}/src -B ${work}/build
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(result ${result} PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

foreach(case "${work}/empty|lacks bin/hxsim, sim/bin/iscsiadm, "
             "${work}/build|names this tree itself")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 from)
  list(GET case 1 expected)
  configure_probe("qvu_sim_programs_from(${from})")
  string(REGEX REPLACE "[ \n]+" " " err "${err}")
  if(result EQUAL 0 OR NOT err MATCHES "QVU_SIM_PROGRAMS_FROM=?[^ ]* ${expected}")
    message(FATAL_ERROR "programs from ${from}: configured (${result}) without '${expected}':\n${err}")
  endif()
endforeach()

configure_probe("qvu_sim_programs_from(${work}/from)")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "programs from a tree that has them all failed to configure:\n${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${work}/build RESULT_VARIABLE result
  OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "linking the programs failed:\n${out}${err}")
endif()
foreach(program IN LISTS QVU_SIM_PROGRAMS)
  file(READ_SYMLINK ${work}/build/${program} target)
  if(NOT target STREQUAL "${work}/from/${program}")
    message(FATAL_ERROR "${program} links to '${target}', not to ${work}/from/${program}")
  endif()
endforeach()

configure_probe("qvu_drop_sim_program_links()")
foreach(program IN LISTS QVU_SIM_PROGRAMS)
  if(EXISTS ${work}/build/${program} OR IS_SYMLINK ${work}/build/${program})
    message(FATAL_ERROR "${program}: the link into the other tree is left after building here")
  endif()
  file(READ ${work}/from/${program} text)
  if(NOT text STREQUAL "${program}\n")
    message(FATAL_ERROR "${program} of the other tree was changed")
  endif()
endforeach()
file(REMOVE_RECURSE ${work})
