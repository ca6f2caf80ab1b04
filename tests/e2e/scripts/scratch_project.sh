# Sourced by the script tests of ./run.sh: a small project of its own in DIR with the real run.sh
# and its scripts (a globbed source list, as the tree has; PACKAGES in its packages.txt; one
# simulated host, default), qvucli's place taken by a stand-in run-sim.sh that prints its words.
# Usage: scratch_project SOURCE DIR [PACKAGES...]
scratch_project() {
  local src=$1 top=$2
  shift 2
  # setup.sh's mark of a complete machine, the project's own: the fakes of a test say what is
  # missing, not the machine.
  export QVU_SETUP_CHECKED=$top/setup-checked
  mkdir -p "$top/scripts" "$top/sim/hosts/default"
  cp "$src/run.sh" "$top/"
  cp "$src/scripts/setup.sh" "$src/scripts/build.sh" "$src/scripts/sim-host.sh" "$top/scripts/"
  : >"$top/sim/hosts/default/host.xml"
  printf '%s\n' '# packages' "$@" >"$top/scripts/packages.txt"
  printf '#!/bin/sh\necho "qvucli $*"\n' >"$top/scripts/run-sim.sh"
  chmod +x "$top/scripts/run-sim.sh"
  cat >"$top/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(quiet C)
file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/*.c)
add_executable(tool ${sources})
CMAKE
  echo 'int main(void) { return 0; }' >"$top/main.c"
}
