// Localization files: the table loads any file, and every detail is filled with values without
// being used as a format. Where the direct reader takes a file, its table is the XML parser's,
// under a UTF-8 locale and under C.
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/api/qvu_exception.h"
#include "core/api/qvu_localization.h"
#include "core/api/qvu_localization_reader.h"

namespace {

void Same(const LocalizationTable& direct, const LocalizationTable& parsed) {
  if (direct.Ids() != parsed.Ids()) std::abort();
  for (uint32_t id : direct.Ids()) {
    __ErrorMessageDTO__ a, b;
    if (!direct.Find(id, a) || !parsed.Find(id, b)) std::abort();
    if (a.errorCode != b.errorCode || a.message != b.message || a.action != b.action ||
        a.detail != b.detail)
      std::abort();
  }
}

void CheckAgreement(const char* bytes, size_t size) {
  namespace loc = qvu::localization;
  for (const char* locale : {"C.UTF-8", "C"}) {
    if (!std::setlocale(LC_CTYPE, locale)) continue;
    LocalizationTable direct, parsed;
    const int error = loc::ReadParsedDocument(bytes, size, parsed);
    if (loc::ReadPlainDocument(bytes, size, direct)) {
      if (error != 0) std::abort();
      Same(direct, parsed);
    } else if (direct.Size() != 0) {
      std::abort();
    }
  }
  std::setlocale(LC_CTYPE, "C");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckAgreement(reinterpret_cast<const char*>(data), size);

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
