# The simulated host's programs by their place in a build tree: the stand-ins in sim/bin (the
# small modinfo also answers as each of QVU_SIM_MODINFO_NAMES, links to it) and hxsim.
set(QVU_SIM_MODINFO_NAMES modprobe chkconfig service ifconfig init ethtool)
set(QVU_SIM_PROGRAMS bin/hxsim sim/bin/iscsiadm sim/bin/host-xml/iscsiadm sim/bin/sg_inq
    sim/bin/sg_readcap sim/bin/modinfo sim/bin/host-xml/modinfo)
foreach(name IN LISTS QVU_SIM_MODINFO_NAMES)
  list(APPEND QVU_SIM_PROGRAMS sim/bin/${name})
endforeach()

# qvu_sim_programs_from(TREE): instead of being built here, each program is a link to the one in
# the built tree TREE, made by target sim_program_links, and hxsim an imported program at its
# link. So everything that finds them through this tree ($<TARGET_FILE:hxsim>, <build>/sim/bin,
# <build>/bin/hxsim) is unchanged; the small fronts in sim/bin hand calls on to their full programs
# by TREE's absolute path. A link's time is its program's, so what the build makes with hxsim is
# made again when TREE's hxsim changes. TREE's hxsim loads TREE's simulated library through its
# run path, which an LD_LIBRARY_PATH naming this tree's instrumented one would override. A TREE
# without every program (or this tree) stops the configuration: never a silent fallback.
function(qvu_sim_programs_from tree)
  file(REAL_PATH "${tree}" real)
  file(REAL_PATH "${CMAKE_BINARY_DIR}" self)
  if(real STREQUAL self)
    message(FATAL_ERROR "QVU_SIM_PROGRAMS_FROM names this tree itself (${tree}): name a built "
                        "normal tree, or leave it empty to build the simulated host's programs here")
  endif()
  set(missing)
  foreach(program IN LISTS QVU_SIM_PROGRAMS)
    if(NOT EXISTS "${tree}/${program}")
      list(APPEND missing ${program})
    endif()
  endforeach()
  if(missing)
    list(JOIN missing ", " missing)
    message(FATAL_ERROR "QVU_SIM_PROGRAMS_FROM=${tree} lacks ${missing}: build that normal tree "
                        "first, or leave QVU_SIM_PROGRAMS_FROM empty to build the simulated "
                        "host's programs here")
  endif()
  set(links)
  set(commands)
  foreach(program IN LISTS QVU_SIM_PROGRAMS)
    list(APPEND links ${CMAKE_BINARY_DIR}/${program})
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -E create_symlink ${tree}/${program}
                                 ${CMAKE_BINARY_DIR}/${program})
  endforeach()
  list(TRANSFORM QVU_SIM_PROGRAMS PREPEND ${tree}/ OUTPUT_VARIABLE programs)
  add_custom_command(OUTPUT ${links} ${commands} DEPENDS ${programs} VERBATIM)
  # Named, bin/hxsim would be taken for the imported program below, which depends on the target.
  list(REMOVE_ITEM links ${CMAKE_BINARY_DIR}/bin/hxsim)
  add_custom_target(sim_program_links ALL DEPENDS ${links})
  add_executable(hxsim IMPORTED GLOBAL)
  set_target_properties(hxsim PROPERTIES IMPORTED_LOCATION ${CMAKE_BINARY_DIR}/bin/hxsim)
  add_dependencies(hxsim sim_program_links)
endfunction()

# qvu_drop_sim_program_links(): removes the links into another tree that a configure with
# QVU_SIM_PROGRAMS_FROM left, before this tree builds the programs again (a linker may write
# through a link into the other tree's program). The modinfo names' own links are relative.
function(qvu_drop_sim_program_links)
  foreach(program IN LISTS QVU_SIM_PROGRAMS)
    set(path ${CMAKE_BINARY_DIR}/${program})
    if(IS_SYMLINK ${path})
      file(READ_SYMLINK ${path} target)
      if(IS_ABSOLUTE "${target}")
        file(REMOVE ${path})
      endif()
    endif()
  endforeach()
endfunction()
