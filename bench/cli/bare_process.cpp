// The reference of the CLI benchmark: a process that loads the core library and exits.
#include <dlfcn.h>

int main() { return dlopen("libqvucore.so", RTLD_LAZY) ? 0 : 1; }
