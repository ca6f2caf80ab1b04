// qvucore-call: runs one operation of libqvucore and prints its output record, for tests and for
// looking at what the core answers without the command line in between.
//
//   qvucore-call [-console] [-show-secrets] OP PORT [FIELD=VALUE]... [-]
//
// The core is loaded as qvucli loads it (bare name, found through the run path), never linked. A
// lone "-" reads more FIELD=VALUE lines from standard input, so secrets stay out of argv. A record
// printed with its secrets masked ("********") and given back keeps the secrets it was read with.
#include <dlfcn.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "core/tools/core_call_records.h"
#include "src/common/text/help_option.h"
#include "core/include/qvuapi.h"
#include "src/common/text/utf8_append.h"

namespace {

constexpr int kExitSuccess = 0, kExitFailed = 1, kExitUsage = 2;

constexpr char kUsage[] = "usage: qvucore-call [-console] [-show-secrets] OP PORT [FIELD=VALUE]... [-]\n";

int Usage(const std::string& why) {
  std::cerr << "qvucore-call: " << why << "\n" << kUsage;
  return kExitUsage;
}

std::string Utf8(const std::wstring& text) {
  std::string out;
  for (wchar_t wc : text) {
    auto c = static_cast<uint32_t>(wc);
    if (c > 0x10FFFF) c = 0xFFFD;
    qvu::AppendUtf8(out, c);
  }
  return out;
}

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

bool ParseNumber(const std::string& text, unsigned long& number) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  number = std::stoul(text);
  return true;
}

template <class Fn>
Fn Entry(void* core, const char* name) {
  return reinterpret_cast<Fn>(dlsym(core, name));
}

}  // namespace

int main(int argc, char** argv) {
  if (qvu::AnswerHelp(argc, argv, kUsage)) return kExitSuccess;
  bool console = false, showSecrets = false, readStdin = false;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (words.empty() && arg == "-console") console = true;
    else if (words.empty() && arg == "-show-secrets") showSecrets = true;
    else if (arg == "-" && words.size() >= 2) readStdin = true;
    else words.push_back(arg);
  }
  if (words.size() < 2) return Usage("OP and PORT are needed");
  unsigned long number = 0;
  if (!ParseNumber(words[0], number)) return Usage("OP must be a decimal operation number");
  const corecall::Operation* op = corecall::FindOperation(number);
  if (!op) return Usage("unknown operation " + words[0]);

  corecall::Input input(*op);
  std::string bad;
  for (std::size_t i = 2; i < words.size(); ++i)
    if (!corecall::Assign(input, words[i], bad)) return Usage("unknown field " + bad);
  if (readStdin && !corecall::ReadFieldLines(std::cin, input, bad)) return Usage("unknown field " + bad);

  void* core = dlopen("libqvucore.so", RTLD_LAZY);
  if (!core) return Usage(std::string("cannot load libqvucore.so: ") + dlerror());
  const auto initialize = Entry<QVUAPI_Initialize_t>(core, "QVUAPI_Initialize");
  const auto doOperation = Entry<QVUAPI_DoOperation_t>(core, "QVUAPI_DoOperation");
  const auto lastError = Entry<QVUAPI_GetLastErrorMessage_t>(core, "QVUAPI_GetLastErrorMessage");
  const auto uninitialize = Entry<QVUAPI_Uninitialize_t>(core, "QVUAPI_Uninitialize");
  if (!initialize || !doOperation || !lastError || !uninitialize) return Usage("the core lacks an entry point");

  std::string out;
  int32_t result = initialize(console ? 1 : 0, L"en");
  corecall::Output output(*op);
  // A record it printed with its secrets masked and is given back keeps the secrets it read.
  const corecall::Operation* reading = corecall::ReadingOperationOf(number);
  if (result == 0 && reading && input.HasMaskedSecrets()) {
    corecall::Output held(*reading);
    result = doOperation(reading->number, words[1], nullptr, held.Pointer());
    if (result == 0) input.KeepMaskedSecrets(held);
  }
  if (result == 0) {
    result = doOperation(number, words[1], input.Pointer(), output.Pointer());
    if (result == 0) out += output.Print(showSecrets);
  }
  if (result != 0) {
    __ErrorMessageDTO__ error;
    lastError(error);
    out += "error.code=" + Hex(error.errorCode) + "\n";
    out += corecall::FieldLine("error.message", Utf8(error.message), true);
    out += corecall::FieldLine("error.additional", Utf8(error.additional), true);
    out += corecall::FieldLine("error.detail", Utf8(error.detail), true);
  }
  uninitialize();
  out += "result=" + Hex(static_cast<uint32_t>(result)) + "\n";
  std::fflush(stdout);
  std::cout << out << std::flush;
  return result == 0 ? kExitSuccess : kExitFailed;
}
