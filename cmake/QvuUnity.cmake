# Most of a source file's compile time goes to parsing the headers it shares with its neighbours:
# libraries and programs are built in unity batches (QVU_UNITY, on by default) of up to eight
# sources of one folder, so that a static library's folders stay separate objects for the programs
# that link only one of them. Test programs too: they are built without optimisation, so parsing
# is nearly all of their compile time.
#
# A batch is one translation unit: where sources of one folder define the same file-local name,
# each keeps its own in a namespace named after the file (a command's helpers in qvucli::<file>, a
# test's in <file>), and the functions it defines for others name that namespace in a
# using-directive of their own; a helper written twice goes to a shared header instead. A source is
# compiled alone (QVU_UNITY_ALONE) only for a reason written beside it in the list; a target that
# cannot be batched yet is compiled per source (QVU_UNITY_OFF).
option(QVU_UNITY "Build libraries and programs in unity batches" ON)
option(QVU_UNITY_TESTS "Build test programs in unity batches too" ON)

set(QVU_UNITY_OFF
)
# Sources compiled alone, each with its reason beside it (none today).
set(QVU_UNITY_ALONE
)

# The targets of DIR and of every folder below it.
function(qvu_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    qvu_targets_below(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# qvu_unity_batches(): called once every component is added.
function(qvu_unity_batches)
  if(NOT QVU_UNITY)
    return()
  endif()
  qvu_targets_below(${CMAKE_SOURCE_DIR} targets)
  qvu_unity_batch_targets("${targets}")
endfunction()

# The batches of each of TARGETS; also called for the sanitizer tree's plain copies of libraries
# (cmake/QvuPlainCopy.cmake), which are made after the others are batched.
function(qvu_unity_batch_targets targets)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    string(REGEX REPLACE "_plain$" "" original ${t})
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$"
       OR original IN_LIST QVU_UNITY_OFF)
      continue()
    endif()
    get_target_property(tests_dir ${t} RUNTIME_OUTPUT_DIRECTORY)
    if(NOT QVU_UNITY_TESTS AND tests_dir STREQUAL "${CMAKE_BINARY_DIR}/tests")
      continue()
    endif()
    get_target_property(srcdir ${t} SOURCE_DIR)
    get_target_property(sources ${t} SOURCES)
    set(grouped 0)
    set(folders "")
    foreach(src IN LISTS sources)
      if(NOT src MATCHES "\\.(cpp|cc|cxx)$")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${srcdir} NORMALIZE OUTPUT_VARIABLE abs)
      cmake_path(RELATIVE_PATH abs BASE_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE rel)
      if(rel IN_LIST QVU_UNITY_ALONE)
        continue()
      endif()
      cmake_path(GET rel PARENT_PATH folder)
      string(MAKE_C_IDENTIFIER "${folder}" key)
      if(NOT key IN_LIST folders)
        list(APPEND folders ${key})
        set(count_${key} 0)
      endif()
      math(EXPR batch "${count_${key}} / 8")
      math(EXPR count_${key} "${count_${key}} + 1")
      set_source_files_properties(${abs} DIRECTORY ${srcdir} PROPERTIES
                                  UNITY_GROUP "${key}_${batch}")
      math(EXPR grouped "${grouped} + 1")
    endforeach()
    if(grouped GREATER 1)
      set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
      # Inside a batch every source but the first counts as a header to g++, which then warns
      # about a test fixture of a file-local namespace used by a test class outside it.
      target_compile_options(${t} PRIVATE $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>)
    endif()
  endforeach()
endfunction()
