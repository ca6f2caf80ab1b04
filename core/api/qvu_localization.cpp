/*
 * Keeps one table of localized error records for the process and turns message ids into records or
 * log lines. The table is created on first use, and its language can be settled once afterwards. A
 * load that fails with an error code or a QVUException is only logged, so lookups still answer,
 * with a placeholder message for ids not found.
 */
#include "core/api/qvu_localization.h"

#include "core/api/qvu_convert.h"
#include "core/api/qvu_exception.h"
#include "core/api/qvu_localization_reader.h"
#include "core/api/qvu_log.h"

Localization* Localization::m_Instance = nullptr;

namespace {
const wchar_t kNoEntry[] = L"- No localization entry -";
}  // namespace

Localization* Localization::Instance() {
  if (!m_Instance) {
    // The pointer is set before the load, because an exception raised by code during it asks
    // Instance() for its texts and would otherwise start another load.
    m_Instance = new Localization();
    m_Instance->LoadLocalizationFile();
  }
  return m_Instance;
}

Localization* Localization::Instance(const std::wstring& language) {
  if (!m_Instance) {
    auto* table = new Localization();
    // The language comes before the load, which builds the file name from it and writes to the log
    // that SetLanguage opens.
    table->SetLanguage(language);
    table->m_table = LocalizationTable();
    table->LoadLocalizationFile();
    table->m_languageChosen = true;
    m_Instance = table;
  } else if (!m_Instance->m_languageChosen) {
    // A failure before the first initialization made the table without a language (and without
    // the core log): the language asked for now decides, as it would have on a fresh start.
    m_Instance->SetLanguage(language);
    // Emptied so that no entry of the earlier load remains beside those of the chosen language.
    m_Instance->m_table = LocalizationTable();
    m_Instance->LoadLocalizationFile();
    m_Instance->m_languageChosen = true;
  }
  return m_Instance;
}

// Pointers obtained from Instance() dangle after this; the next call creates and loads a new
// table.
void Localization::DeleteInstance() {
  delete m_Instance;
  m_Instance = nullptr;
}

void Localization::SetLanguage(const std::wstring& language) {
  m_language = GetLanguageSupported(language);
  InitializeLog();
}

void Localization::LoadLocalizationFile() {
  const std::wstring path = L"localization_" + m_language + L".xml";
  try {
    if (!IsFileExists(QVU_ConvertToString(path))) {
      QVU_Log(L"Could not find " + path + L".So log file will not have proper error description!.");
      return;
    }
    const int error = qvu::localization::ReadFile(path, m_table);
    if (error != 0) {
      QVU_Log(L"Loading localization file " + path + L" failed(" + std::to_wstring(error) +
              L"). So, log file will not have proper error description!.");
      return;
    }
    QVU_Log(L"Successfully processed " + path);
  } catch (const QVUException& e) {
    QVU_Log(e.GetExceptionLoggingMessage());
  }
}

__ErrorMessageDTO__ Localization::GetLocalizedMessage(unsigned long id) const {
  __ErrorMessageDTO__ record;
  // The range test comes before the cast, which would cut 0x100009001 down to 0x9001 and find the
  // message of another error.
  if (id <= UINT32_MAX && m_table.Find(static_cast<uint32_t>(id), record)) return record;
  record.errorCode = static_cast<uint32_t>(id);
  record.message = kNoEntry;
  return record;
}

std::wstring GetLanguageSupported(const std::wstring& language) {
  if (language == L"en" || language == L"jp" || language == L"cn") return language;
  return L"en";
}

std::wstring GetErrorMessageForLogging(const __ErrorMessageDTO__& record) {
  // Each part brings its own outer blanks, so two neighbours are two blanks apart: "M [ Additional
  // message: X ]  [ Details: D ] ".
  std::wstring text = record.message;
  if (!record.additional.empty()) text += L" [ Additional message: " + record.additional + L" ] ";
  if (!record.detail.empty()) text += L" [ Details: " + record.detail + L" ] ";
  if (!record.action.empty()) text += L" [ Action: " + record.action + L" ] ";
  return text;
}

// No values are supplied here, so conversions in the detail stay as the table has them.
std::wstring LocalizeMessage(unsigned long id, const std::wstring& additional) {
  __ErrorMessageDTO__ record = Localization::Instance()->GetLocalizedMessage(id);
  record.additional = additional;
  return GetErrorMessageForLogging(record);
}

__ErrorMessageDTO__ GetLocalizeFormatMessage(const std::wstring& additional, unsigned long id,
                                             const qvu::FormatArgs& args) {
  __ErrorMessageDTO__ record = Localization::Instance()->GetLocalizedMessage(id);
  record.additional = additional;
  // Only the detail is filled; conversions in the message or the action are left alone.
  if (!record.detail.empty()) record.detail = qvu::FormatDetail(record.detail, args);
  return record;
}
