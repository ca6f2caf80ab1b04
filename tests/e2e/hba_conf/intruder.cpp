// A library that a hostile /etc/hba.conf names: loading it leaves a mark in the file that
// QVU_INTRUDER_MARK names, so a test sees whether anything loaded it.
#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void LeaveMark() {
  const char* mark = std::getenv("QVU_INTRUDER_MARK");
  if (!mark) return;
  if (std::FILE* f = std::fopen(mark, "a")) {
    std::fputs("loaded\n", f);
    std::fclose(f);
  }
}

}  // namespace
