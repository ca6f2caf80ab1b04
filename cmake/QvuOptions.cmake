# Compiler settings shared by every target of the tree.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/static)

# Shared libraries and programs find their siblings in build/lib.
set(CMAKE_BUILD_RPATH ${CMAKE_BINARY_DIR}/lib)

# Line tables are enough for traces, debuggers' backtraces and sanitizer reports, and keep the
# build fast; the sanitizer tree also optimises less.
if(QVU_SANITIZE)
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
  set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
else()
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")
  set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")
endif()

add_compile_options(-Wall -Wextra)
if(NOT QVU_FUZZ)
  # The fuzz tree is built by clang, whose warning set differs; g++ keeps the tree clean.
  add_compile_options(-Werror)
endif()

if(QVU_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(QVU_SANITIZED=1)
  # g++ reports false "maybe uninitialized" warnings in instrumented standard-library code
  # (std::regex at -O1); the normal tree keeps the warning.
  add_compile_options(-Wno-maybe-uninitialized)
endif()

if(QVU_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Shared libraries must not leave symbols unresolved.
set(CMAKE_SHARED_LINKER_FLAGS "${CMAKE_SHARED_LINKER_FLAGS} -Wl,--no-undefined")
if(QVU_SANITIZE OR QVU_FUZZ)
  # Sanitizer runtimes come from the program that loads the library.
  string(REPLACE "-Wl,--no-undefined" "" CMAKE_SHARED_LINKER_FLAGS "${CMAKE_SHARED_LINKER_FLAGS}")
endif()

find_package(Threads REQUIRED)
