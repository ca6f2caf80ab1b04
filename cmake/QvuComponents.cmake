# qvu_add_components(DIR...): adds each folder of the current source directory. A listed folder
# without its CMakeLists.txt stops the configuration: a component and its tests never drop out
# of the build unnoticed.
macro(qvu_add_components)
  foreach(qvu_component_dir IN ITEMS ${ARGN})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${qvu_component_dir}/CMakeLists.txt)
      message(FATAL_ERROR "component ${CMAKE_CURRENT_SOURCE_DIR}/${qvu_component_dir} is missing "
                          "(no CMakeLists.txt)")
    endif()
    add_subdirectory(${qvu_component_dir})
  endforeach()
endmacro()

# qvu_check_components_listed(DIR...): a folder here with a CMakeLists.txt that the list leaves
# out stops the configuration too (a component merged without being listed); tests and tools
# folders are their components' own.
function(qvu_check_components_listed)
  file(GLOB entries LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(entry IN LISTS entries)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${entry}/CMakeLists.txt AND NOT entry IN_LIST ARGN
       AND NOT entry MATCHES "^(tests|tools)$")
      message(FATAL_ERROR "component ${CMAKE_CURRENT_SOURCE_DIR}/${entry} is not listed")
    endif()
  endforeach()
endfunction()
