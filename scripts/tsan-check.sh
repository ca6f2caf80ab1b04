#!/usr/bin/env bash
# The thread sanitizer tree (build-tsan): the server, the provider and the programs of a simulated
# run built by clang with -fsanitize=thread, and the concurrency test run against it.
#   tsan-check.sh build        configures and builds it (a built normal tree `build` first: the
#                              simulated host's programs are linked from there)
#   tsan-check.sh run [SECS]   runs the mix of tests/e2e/scripts/concurrent_rebuild_test.sh
#                              (default 40 s) against its server, with build's plain clients;
#                              any report fails it
# Only what the test starts is built: the tree's tests, benchmarks and fuzz targets are left out.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tree=build-tsan
case "${1:-}" in
  build)
    QVU_BUILD_TARGETS="bin/cimserver lib/libVyxCmpiProvider.so lib/libqvucore.so lib/libHXAPI.so lib/libhxapi.so
      lib/libqvuhbavendor.so bin/qvucli bin/qvucore-call bin/hxsim sim/sim_program_links" \
      exec "$top/scripts/build.sh" "$tree" -DQVU_SANITIZE_THREAD=ON -DCMAKE_C_COMPILER=clang \
      -DCMAKE_CXX_COMPILER=clang++ -DQVU_SIM_PROGRAMS_FROM="$top/build" ;;
  run)
    shift
    TSAN_OPTIONS=${TSAN_OPTIONS:-second_deadlock_stack=1} \
      exec bash "$top/tests/e2e/scripts/concurrent_rebuild_test.sh" "$top" "$top/$tree" "${1:-40}" "$top/build" ;;
  *) echo "usage: $0 build | run [SECONDS]" >&2; exit 2 ;;
esac
