// The reference of the CLI benchmark: a process that loads the core library and exits.
#include <dlfcn.h>

#include "src/common/text/help_option.h"

int main(int argc, char** argv) {
  if (qvu::AnswerHelp(argc, argv, "usage: bench_cli_bare_process\n")) return 0;
  return dlopen("libqvucore.so", RTLD_LAZY) ? 0 : 1;
}
