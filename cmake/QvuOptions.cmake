# Compiler settings shared by every target of the tree.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
# scripts/include-check.sh compiles changed sources alone with their targets' flags from here.
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/static)

# Shared libraries and programs find their siblings in build/lib.
set(CMAKE_BUILD_RPATH ${CMAKE_BINARY_DIR}/lib)

# Line tables are enough for traces, debuggers' backtraces and sanitizer reports, and keep the
# build fast; the sanitizer tree also optimises less.
if(QVU_SANITIZE OR QVU_SANITIZE_THREAD)
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
  set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
else()
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")
  set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")
endif()

add_compile_options(-Wall -Wextra)
# File names in objects (__FILE__ in GoogleTest's assertions, the line tables) are relative to the
# clone, so that an object is the same in every clone and the compiler cache finds it from a clone
# in another folder: a unity batch includes its sources by absolute name.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)
if(NOT QVU_FUZZ)
  # The fuzz-only tree is built by clang, whose warning set differs; the clang sanitizer tree
  # keeps -Werror like the g++ trees.
  add_compile_options(-Werror)
endif()

# The libFuzzer targets are built in the fuzz-only tree and in a sanitizer tree built by clang,
# where every object carries the coverage libFuzzer reads (the sanitizer runtime stubs it out in
# the programs that are no fuzz targets).
set(QVU_CLANG OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(QVU_CLANG ON)
endif()
set(QVU_BUILD_FUZZERS OFF)
if(QVU_FUZZ OR (QVU_SANITIZE AND QVU_CLANG))
  set(QVU_BUILD_FUZZERS ON)
endif()

if(QVU_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(QVU_SANITIZED=1)
  if(NOT QVU_CLANG)
    # g++ reports false "maybe uninitialized" warnings in instrumented standard-library code
    # (std::regex at -O1); the normal tree keeps the warning.
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()

# The thread sanitizer tree: the server, the provider and the programs of a simulated run, for the
# concurrency test (docs/building.md); it builds no fuzz targets and is not the ASan tree.
if(QVU_SANITIZE_THREAD)
  if(QVU_SANITIZE OR QVU_FUZZ)
    message(FATAL_ERROR "QVU_SANITIZE_THREAD is a tree of its own: without QVU_SANITIZE and QVU_FUZZ")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  add_compile_definitions(QVU_SANITIZED=1)
endif()

# The coverage libFuzzer reads; a tree may ask for less to weigh its cost on the tests.
set(QVU_FUZZ_COVERAGE "-fsanitize=fuzzer-no-link" CACHE STRING
    "Coverage options of every object in a tree that builds the fuzz targets")
mark_as_advanced(QVU_FUZZ_COVERAGE)
if(QVU_BUILD_FUZZERS)
  separate_arguments(qvu_coverage UNIX_COMMAND "${QVU_FUZZ_COVERAGE}")
  add_compile_options(${qvu_coverage})
endif()
if(QVU_FUZZ)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The sanitizer runtime as a shared library, for a program built without it that loads an
# instrumented library (the JVM loading the core).
if(QVU_SANITIZE)
  if(QVU_CLANG)
    set(qvu_runtime_name libclang_rt.asan-x86_64.so)
  else()
    set(qvu_runtime_name libasan.so)
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${qvu_runtime_name}
                  OUTPUT_VARIABLE QVU_SANITIZER_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

# Shared libraries must not leave symbols unresolved.
set(CMAKE_SHARED_LINKER_FLAGS "${CMAKE_SHARED_LINKER_FLAGS} -Wl,--no-undefined")
if(QVU_SANITIZE OR QVU_FUZZ OR QVU_SANITIZE_THREAD)
  # Sanitizer runtimes come from the program that loads the library.
  string(REPLACE "-Wl,--no-undefined" "" CMAKE_SHARED_LINKER_FLAGS "${CMAKE_SHARED_LINKER_FLAGS}")
endif()

find_package(Threads REQUIRED)

# Clang records the modification time of every header in a precompiled header and refuses it when
# a header's time differs; without the record, a compiler cache can hand a precompiled header to a
# clean clone whose files have other times.
if(QVU_CLANG)
  add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
  # CMake names the header to clang behind -Xclang, where a compiler cache leaves the clone's path
  # in the hash, so no object using it is found from a clone in another folder; the driver's
  # option is hashed relative to the clone. The header itself is still made behind -Xclang, so it
  # is cached per folder: clang refuses a header that recorded another folder's files.
  set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -include-pch <PCH_FILE>)
endif()

# The tests run Debian's python3 (scripts/packages.txt) as an oracle. Named here, it is neither
# searched for nor taken from a version manager's shim on PATH: the search through such shims
# took 24 of a configure's 57 seconds, and a shim costs about 1.6 CPU seconds per start.
if(EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "Python interpreter of the tests' oracles")
endif()
