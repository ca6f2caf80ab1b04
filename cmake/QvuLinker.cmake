# The linker. GNU gold links our programs in about half the CPU time of the default GNU ld
# (model_test 1.2 s instead of 3.3, the CMPI provider 1.4 instead of 2.7, measured side by side)
# and, unlike mold or lld, picks archive members the way GNU ld does, left to right, so every
# program links what it links today. CI has it (binutils); a machine without it keeps the default
# linker.
# Trees built by clang link with lld: with clang's sanitizer runtime gold warns about every
# program it links, and the sanitizer tree's 93 programs and libraries took 199 CPU seconds to
# link with GNU ld, 122 with lld. lld takes an archive member for a reference from an archive
# further on the line where GNU ld leaves it to what follows (a weak std::string member that
# libstdc++ also defines): --warn-backrefs reports each such case and --fatal-warnings makes it a
# link error, so a program links what GNU ld links or not at all. The programs listed in
# QVU_GNU_LD_TARGETS are such cases (their library's request objects come in with a string
# member and need libraries they do not link) and keep the default linker. mold (42 CPU seconds)
# takes the same extra members and has no such check.
set(QVU_LINKER "gold" CACHE STRING "Linker the g++ driver is given as -fuse-ld= (empty: the default)")
set(QVU_CLANG_LINKER "lld" CACHE STRING "Linker the clang driver is given as -fuse-ld= (empty: the default)")
set(QVU_GNU_LD_TARGETS serviceapi_xml_test serviceapi_structs_test)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(qvu_linker ${QVU_LINKER})
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(qvu_linker ${QVU_CLANG_LINKER})
else()
  set(qvu_linker "")
endif()
if(qvu_linker)
  find_program(QVU_LINKER_PATH_${qvu_linker} NAMES ld.${qvu_linker})
  mark_as_advanced(QVU_LINKER_PATH_${qvu_linker})
  if(NOT QVU_LINKER_PATH_${qvu_linker})
    message(STATUS "ld.${qvu_linker} not found: linking with the default linker")
  elseif(qvu_linker STREQUAL "lld")
    # Given per target once every component is added, so that the listed ones can be left out.
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL qvu_link_with_lld)
  else()
    add_link_options(-fuse-ld=${qvu_linker})
  endif()
endif()

function(qvu_link_with_lld)
  qvu_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$" AND NOT t IN_LIST QVU_GNU_LD_TARGETS)
      target_link_options(${t} PRIVATE -fuse-ld=lld LINKER:--warn-backrefs LINKER:--fatal-warnings)
    endif()
  endforeach()
endfunction()
