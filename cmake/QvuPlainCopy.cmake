# Programs of the simulated host (the stand-ins of iscsiadm, sg_inq, modinfo ...) are not the
# product: a simulated run starts them hundreds of times, and under AddressSanitizer each start
# costs some twenty times a plain one (runtime set-up, the leak check at exit). The sanitizer tree
# builds them without sanitizers, from plain copies of the static libraries they link.
#
# qvu_plain_library(TARGET OUT_VAR): OUT_VAR names a static library built like TARGET (same
# sources, include folders, definitions and options; the static project libraries it links get
# plain copies too, system libraries are the program's to link) but without sanitizers; outside
# the sanitizer tree it is TARGET itself. The copies are made once the whole tree is configured, so TARGET may be defined
# after the caller. TARGET may also be a shared library (its copy is static) or an object library
# (its copy is one too); objects a library takes from an object library come from that library's
# plain copy.
# qvu_plain_program(TARGET): compiles and links program TARGET without sanitizers.

function(qvu_plain_library target out)
  if(NOT QVU_SANITIZE)
    set(${out} ${target} PARENT_SCOPE)
    return()
  endif()
  get_property(pending GLOBAL PROPERTY QVU_PLAIN_PENDING)
  if(NOT pending)
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _qvu_make_plain_copies)
  endif()
  set_property(GLOBAL APPEND PROPERTY QVU_PLAIN_PENDING ${target})
  set(${out} ${target}_plain PARENT_SCOPE)
endfunction()

function(qvu_plain_program target)
  if(QVU_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=all)
    target_link_options(${target} PRIVATE -fno-sanitize=all)
  endif()
endfunction()

function(_qvu_make_plain_copies)
  get_property(pending GLOBAL PROPERTY QVU_PLAIN_PENDING)
  list(REMOVE_DUPLICATES pending)
  foreach(target IN LISTS pending)
    _qvu_plain_copy(${target})
  endforeach()
  # Made after the tree's unity batches, the copies are batched here: compiled one source at a
  # time they took several times the CPU of their originals.
  if(QVU_UNITY)
    get_property(copies GLOBAL PROPERTY QVU_PLAIN_COPIES)
    qvu_unity_batch_targets("${copies}")
  endif()
endfunction()

function(_qvu_plain_copy target)
  if(TARGET ${target}_plain)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "OBJECT_LIBRARY")
    set(kind OBJECT)
  elseif(type MATCHES "^(STATIC|SHARED)_LIBRARY$")
    set(kind STATIC)
  else()
    message(FATAL_ERROR "qvu_plain_library: ${target} is not a static, shared or object library")
  endif()
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  set(absolute)
  foreach(src IN LISTS sources)
    if(src MATCHES "^\\$<TARGET_OBJECTS:([^>]+)>$")
      _qvu_plain_copy(${CMAKE_MATCH_1})
      list(APPEND absolute "$<TARGET_OBJECTS:${CMAKE_MATCH_1}_plain>")
    elseif(IS_ABSOLUTE "${src}" OR src MATCHES "^\\$<")
      list(APPEND absolute "${src}")
    else()
      list(APPEND absolute "${dir}/${src}")
    endif()
  endforeach()
  set(copy ${target}_plain)
  add_library(${copy} ${kind} EXCLUDE_FROM_ALL ${absolute})
  set_property(GLOBAL APPEND PROPERTY QVU_PLAIN_COPIES ${copy})
  # Usage requirements are read through the original, whose folder sees the imported targets it
  # links; they include those of everything it links.
  foreach(prop INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES)
    set_property(TARGET ${copy} PROPERTY ${prop} "$<TARGET_PROPERTY:${target},${prop}>")
  endforeach()
  set_property(TARGET ${copy} PROPERTY INTERFACE_INCLUDE_DIRECTORIES
               "$<TARGET_PROPERTY:${target},INTERFACE_INCLUDE_DIRECTORIES>")
  get_property(folder_definitions DIRECTORY ${dir} PROPERTY COMPILE_DEFINITIONS)
  target_compile_definitions(${copy} PRIVATE ${folder_definitions})
  foreach(prop CXX_STANDARD CXX_VISIBILITY_PRESET C_VISIBILITY_PRESET VISIBILITY_INLINES_HIDDEN
               POSITION_INDEPENDENT_CODE)
    get_target_property(value ${target} ${prop})
    if(NOT value STREQUAL "value-NOTFOUND")
      set_property(TARGET ${copy} PROPERTY ${prop} "${value}")
    endif()
  endforeach()
  # Project libraries it links become their plain copies; system and imported libraries are the
  # program's to link (the stand-ins link them statically).
  get_target_property(items ${target} LINK_LIBRARIES)
  foreach(item IN LISTS items)
    set(imported FALSE)
    set(item_type "")
    if(TARGET ${item})
      get_target_property(item_type ${item} TYPE)
      get_target_property(imported ${item} IMPORTED)
    endif()
    if(item_type MATCHES "^(STATIC|SHARED)_LIBRARY$" AND NOT imported)
      _qvu_plain_copy(${item})
      target_link_libraries(${copy} INTERFACE ${item}_plain)
    endif()
  endforeach()
  target_compile_options(${copy} PRIVATE -fno-sanitize=all)
endfunction()
