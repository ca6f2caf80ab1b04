// Localization files: the table loads any file, and every detail is filled with values without
// being used as a format.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "qvu_exception.h"
#include "qvu_localization.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A table created without a language reads "localization_.xml" and opens no log.
  FILE* f = std::fopen("localization_.xml", "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  Localization* table = Localization::Instance();
  for (unsigned long id : {0ul, 1ul, 0x8000ul, 0x8005ul, 0x8012ul, 0x9005ul, 0xA00Dul}) {
    (void)table->GetLocalizedMessage(id);
    QVUException e(L"additional", id, std::wstring(L"value"), 42, int64_t{-7}, 3.5, "narrow");
    (void)e.GetExceptionLoggingMessage();
  }
  Localization::DeleteInstance();
  return 0;
}
