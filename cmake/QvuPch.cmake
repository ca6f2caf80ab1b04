# Precompiled headers for targets whose sources each parse the same large headers (a CIM class
# source preprocesses to about 90,000 lines, nearly all of them the object model and the standard
# library). The CIM classes are compiled in batches (QVU_UNITY_RENAMED); each batch still loads
# the header once instead of parsing it: 4.8 CPU seconds instead of 5.9 for a batch of eight.
#
# QVU_PCH_TARGETS names each such target; QVU_PCH_<target> lists the headers that most of its
# sources include, in an order that is valid on its own. They are force-included ahead of every
# source of the target, so only headers with include guards that need no macro defined before them
# belong here, and a source then sees their names even where it did not include them. A source
# that must not (it defines a macro before its includes, or its own file-local names collide with
# a header's) is listed in QVU_PCH_SKIP.
#
# The fuzz tree is built by another compiler from a subset of these sources and keeps none.
set(QVU_PCH_TARGETS
  qvu_provider_cim
)
set(QVU_PCH_qvu_provider_cim
  <algorithm> <cstring> <fstream> <map> <memory> <set> <sstream> <strings.h>
  [["collection_registry.h"]] [["inventory_model.h"]] [["account_access.h"]] [["storage_view.h"]]
  [["diag_common.h"]]
)
set(QVU_PCH_SKIP
)

# qvu_precompile_shared_headers(): called once every component is added.
function(qvu_precompile_shared_headers)
  if(QVU_FUZZ)
    return()
  endif()
  foreach(t IN LISTS QVU_PCH_TARGETS)
    if(NOT TARGET ${t})
      continue()
    endif()
    target_precompile_headers(${t} PRIVATE ${QVU_PCH_${t}})
    get_target_property(srcdir ${t} SOURCE_DIR)
    get_target_property(sources ${t} SOURCES)
    foreach(src IN LISTS sources)
      if(src MATCHES "^\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${srcdir} NORMALIZE OUTPUT_VARIABLE abs)
      cmake_path(RELATIVE_PATH abs BASE_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE rel)
      if(rel IN_LIST QVU_PCH_SKIP)
        set_source_files_properties(${abs} DIRECTORY ${srcdir} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
  endforeach()
endfunction()
