# Tests, benchmarks and fuzz targets are given places in the source and build trees as compile
# definitions (QVU_SOURCE_DIR="...", FWENGINE="$<TARGET_FILE:fwengine>"). Compiled in, such a path
# makes every object of those programs differ between clones, so a clone in another folder found
# none of them in the compiler cache. Once every target is defined, each string of such a
# definition that names a place in a tree becomes ::qvutree::Path("@src@/..." or "@bin@/..."),
# which tests/support/qvu_tree_path.h resolves when the program runs. Each such definition is now
# an expression, not a string literal: it joins other text with +, not by juxtaposition.
#
# Programs without the C++ runtime (the simulated host's bare stand-ins, linked -nostdlib) keep
# their paths.
set(QVU_TREE_PATH_HEADER ${CMAKE_SOURCE_DIR}/tests/support/qvu_tree_path.h)

# The definition DEF with its tree paths made relative, in OUT (unchanged when it names none).
function(_qvu_tree_path_definition def out)
  set(result "")
  set(rest "${def}")
  while(rest MATCHES "^([^\"]*)\"([^\"]*)\"(.*)$")
    set(text "${CMAKE_MATCH_2}")
    string(APPEND result "${CMAKE_MATCH_1}")
    set(rest "${CMAKE_MATCH_3}")
    string(REPLACE "${CMAKE_BINARY_DIR}" "@bin@" text "${text}")
    string(REPLACE "${CMAKE_SOURCE_DIR}" "@src@" text "${text}")
    string(REGEX REPLACE "\\$<TARGET_FILE:([^>]+)>"
           "@bin@/$<PATH:RELATIVE_PATH,$<TARGET_FILE:\\1>,${CMAKE_BINARY_DIR}>" text "${text}")
    if(text MATCHES "@(bin|src)@")
      string(APPEND result "::qvutree::Path(\"${text}\")")
    else()
      string(APPEND result "\"${text}\"")
    endif()
  endwhile()
  set(${out} "${result}${rest}" PARENT_SCOPE)
endfunction()

# The header, forced in ahead of every C++ source of a target that is not given it through its
# precompiled header: test programs see it in GoogleTest's (with g++, a header forced in ahead of
# the precompiled one would leave that unused).
set(_qvu_tree_path_include "$<$<AND:$<COMPILE_LANGUAGE:CXX>,\
$<NOT:$<BOOL:$<TARGET_PROPERTY:PRECOMPILE_HEADERS_REUSE_FROM>>>,\
$<NOT:$<BOOL:$<TARGET_PROPERTY:PRECOMPILE_HEADERS>>>>:SHELL:-include ${QVU_TREE_PATH_HEADER}>")

function(qvu_tree_paths)
  qvu_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(t IN LISTS targets)
    get_target_property(link_options ${t} LINK_OPTIONS)
    if("-nostdlib" IN_LIST link_options)
      continue()
    endif()
    foreach(prop COMPILE_DEFINITIONS INTERFACE_COMPILE_DEFINITIONS)
      get_target_property(defs ${t} ${prop})
      if(NOT defs)
        continue()
      endif()
      set(changed FALSE)
      set(new_defs "")
      foreach(def IN LISTS defs)
        _qvu_tree_path_definition("${def}" new_def)
        if(NOT new_def STREQUAL def)
          set(changed TRUE)
        endif()
        list(APPEND new_defs "${new_def}")
      endforeach()
      if(changed)
        set_property(TARGET ${t} PROPERTY ${prop} "${new_defs}")
        string(REPLACE "COMPILE_DEFINITIONS" "COMPILE_OPTIONS" options ${prop})
        set_property(TARGET ${t} APPEND PROPERTY ${options} "${_qvu_tree_path_include}")
      endif()
    endforeach()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL qvu_tree_paths)
