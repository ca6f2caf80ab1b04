# Helpers for tests, benchmarks and fuzz targets.
include(GoogleTest)
find_package(GTest REQUIRED)

# What a test program's own code leaves out of a sanitizer tree's instrumentation; the product
# code it links keeps all of it. Its code is not fuzzed: in a tree that builds the fuzz targets it
# leaves out libFuzzer's coverage, which cost a third of the CPU time of a test batch
# (provider_core tests: 15.0 s instead of 21.8, compiled side by side). It is not checked by UBSan,
# whose checks of GoogleTest's templates took 40% of a test batch's compile (core_api tests: 6.1
# CPU seconds instead of 11.4, side by side); AddressSanitizer still checks its memory.
set(QVU_TEST_LEAVE_OUT "")
if(QVU_BUILD_FUZZERS)
  list(APPEND QVU_TEST_LEAVE_OUT -fno-sanitize=fuzzer-no-link)
endif()
if(QVU_SANITIZE)
  list(APPEND QVU_TEST_LEAVE_OUT -fno-sanitize=undefined)
endif()

# The program whose precompiled GoogleTest header the test programs share.
function(qvu_gtest_pch_host)
  if(TARGET qvu_gtest_pch)
    return()
  endif()
  set(main ${CMAKE_BINARY_DIR}/qvu_gtest_pch_main.cpp)
  if(NOT EXISTS ${main})
    file(WRITE ${main} "int main() { return 0; }\n")
  endif()
  add_executable(qvu_gtest_pch ${main})
  target_link_libraries(qvu_gtest_pch PRIVATE GTest::gtest GTest::gmock Threads::Threads)
  target_compile_options(qvu_gtest_pch PRIVATE -O0 -g1 ${QVU_TEST_LEAVE_OUT})
  # With the header that resolves the tests' tree paths (cmake/QvuTreePaths.cmake).
  target_precompile_headers(qvu_gtest_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h> ${CMAKE_SOURCE_DIR}/tests/support/qvu_tree_path.h)
  target_compile_definitions(qvu_gtest_pch PRIVATE
    QVU_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QVU_BINARY_DIR="${CMAKE_BINARY_DIR}")
endfunction()

# qvu_add_gtest(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [ENV "K=V" ...] [ALONE])
# One GoogleTest program; its cases are listed when CTest runs, so each case is one CTest test.
# ALONE: the whole program is one CTest test that runs while no other does.
function(qvu_add_gtest name)
  cmake_parse_arguments(T "ALONE" "" "SOURCES;LIBS;ENV;LAUNCHER" ${ARGN})
  if(QVU_FUZZ)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} qvu_test_support GTest::gtest GTest::gmock GTest::gtest_main
    Threads::Threads)
  # Test programs need no optimisation, which was most of their build time; GoogleTest's headers
  # are parsed once per program.
  target_compile_options(${name} PRIVATE -O0 -g1 ${QVU_TEST_LEAVE_OUT})
  # GoogleTest's headers are parsed once per tree: every test program reuses one precompiled
  # header, built by a tiny program with the same options.
  qvu_gtest_pch_host()
  target_precompile_headers(${name} REUSE_FROM qvu_gtest_pch)
  foreach(src IN LISTS T_SOURCES)
    if(src MATCHES "\\.c$")
      set_source_files_properties(${src} TARGET_DIRECTORY ${name} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
  target_compile_definitions(${name} PRIVATE
    QVU_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QVU_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(T_ALONE)
    # Its cases load the whole machine (floods of connections): one test that runs alone.
    add_test(NAME ${name} COMMAND ${T_LAUNCHER} $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES TIMEOUT 600 RUN_SERIAL TRUE ENVIRONMENT "${T_ENV}")
  elseif(QVU_TEST_GROUPS)
    qvu_discover_gtest_groups(${name} "${T_ENV}" "${T_LAUNCHER}")
  else()
    # The launcher runs the listing too, which is harmless: it only wraps the program's start.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${T_LAUNCHER}")
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "${T_ENV}")
  endif()
endfunction()

# A start of a test program costs more than most cases take (0.3 to 1 CPU second instrumented:
# relocations, registration of the instrumented globals, the leak check at exit): the cases of a
# suite share one start, and only the long ones (cmake/QvuGtestGroups.cmake) run alone. Off gives
# one ctest test per case.
option(QVU_TEST_GROUPS "One ctest test per GoogleTest suite, long cases apart" ON)

# Like gtest_discover_tests(... DISCOVERY_MODE PRE_TEST): ctest lists the program's cases when the
# program is newer than the list, here into one test per suite.
function(qvu_discover_gtest_groups name env launcher)
  set(prefix ${CMAKE_CURRENT_BINARY_DIR}/${name})
  set(tests ${prefix}_groups.cmake)
  set(costs ${CMAKE_SOURCE_DIR}/.ci/test-costs.txt)
  file(GENERATE OUTPUT ${prefix}_groups_include.cmake CONTENT "\
set(exe [==[$<TARGET_FILE:${name}>]==])
if(NOT EXISTS \"\${exe}\")
  add_test([==[${name}_NOT_BUILT]==] [==[${name}_NOT_BUILT]==])
  return()
endif()
if(NOT EXISTS [==[${tests}]==] OR NOT [==[${tests}]==] IS_NEWER_THAN \"\${exe}\"
   OR NOT [==[${tests}]==] IS_NEWER_THAN [==[${costs}]==]
   OR NOT [==[${tests}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")
  set(EXE \"\${exe}\")
  set(WORKDIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
  set(OUT [==[${tests}]==])
  set(TIMEOUT 60)
  set(COSTS [==[${costs}]==])
  set(LONG 10)
  set(TEST_ENV [==[${env}]==])
  set(LAUNCHER [==[${launcher}]==])
  include([==[${CMAKE_SOURCE_DIR}/cmake/QvuGtestGroups.cmake]==])
endif()
include([==[${tests}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${prefix}_groups_include.cmake)
endfunction()

# qvu_add_bench(NAME SOURCES ... LIBS ...): a benchmark program in build/bin.
function(qvu_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  if(QVU_FUZZ)
    return()
  endif()
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} qvu_text Threads::Threads)
endfunction()

# qvu_add_fuzzer(NAME SOURCES ... LIBS ...): a libFuzzer target, built only in a clang tree (the
# sanitizer tree or the fuzz-only one), in its fuzz/ folder.
function(qvu_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT QVU_BUILD_FUZZERS)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(fuzz_all ${name})
endfunction()
