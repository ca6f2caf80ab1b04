# The linker. GNU gold links our programs in about half the CPU time of the default GNU ld
# (model_test 1.2 s instead of 3.3, the CMPI provider 1.4 instead of 2.7, measured side by side)
# and, unlike mold or lld, picks archive members the way GNU ld does, left to right, so every
# program links what it links today. CI has it (binutils); a machine without it keeps the default
# linker. Trees built by clang keep the default linker: with clang's sanitizer runtime gold warns
# about every instrumented program it links.
set(QVU_LINKER "gold" CACHE STRING "Linker the g++ driver is given as -fuse-ld= (empty: the default)")
if(QVU_LINKER AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  find_program(QVU_LINKER_PATH NAMES ld.${QVU_LINKER})
  mark_as_advanced(QVU_LINKER_PATH)
  if(QVU_LINKER_PATH)
    add_link_options(-fuse-ld=${QVU_LINKER})
  else()
    message(STATUS "ld.${QVU_LINKER} not found: linking with the default linker")
  endif()
endif()
