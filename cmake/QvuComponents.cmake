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

# qvu_loads_core_at_run_time(TARGET): a program in build/bin or build/tests that loads the core by
# name at run time finds it, and the management library the core loads in turn, beside the shared
# libraries. The sanitizer runtime intercepts dlopen, so the loader sees it as the caller and
# ignores every RUNPATH; the older RPATH is searched for every caller.
function(qvu_loads_core_at_run_time target)
  set_target_properties(${target} PROPERTIES BUILD_RPATH "\$ORIGIN/../lib" INSTALL_RPATH "\$ORIGIN/../lib")
  if(QVU_SANITIZE)
    target_link_options(${target} PRIVATE -Wl,--disable-new-dtags)
  endif()
endfunction()
