#include "qvu_localization.h"

#include "qvu_convert.h"
#include "qvu_exception.h"
#include "qvu_log.h"
#include "xmlParser.h"

Localization* Localization::m_Instance = nullptr;

namespace {
const wchar_t kNoEntry[] = L"- No localization entry -";

struct EntryAttributes {
  const wchar_t* id = nullptr;
  const wchar_t* message = nullptr;
  const wchar_t* action = nullptr;
  const wchar_t* detail = nullptr;
};

// Equal to the parser's name match for a name of ASCII characters only.
bool AsciiNameIs(const wchar_t* name, const wchar_t* lowerKey) {
  for (;; ++name, ++lowerKey) {
    const wchar_t c = (*name >= L'A' && *name <= L'Z') ? *name + 32 : *name;
    if (c != *lowerKey) return false;
    if (!c) return true;
  }
}

bool IsAscii(const wchar_t* text) {
  for (; *text; ++text)
    if (static_cast<unsigned long>(*text) >= 128) return false;
  return true;
}

// The first attribute of each name, as getAttribute answers it, in one pass over the entry's
// attributes instead of one search per name: the table holds hundreds of entries.
EntryAttributes FindEntryAttributes(const xmlparser::XMLNode& entry) {
  EntryAttributes found;
  unsigned seen = 0;
  const int count = entry.nAttribute();
  for (int k = 0; k < count; ++k) {
    const xmlparser::XMLAttribute a = entry.getAttribute(k);
    if (!a.name) continue;
    if (!IsAscii(a.name)) {
      // The parser folds other characters with the locale: leave such names to it.
      return {entry.getAttribute(L"id"), entry.getAttribute(L"message"),
              entry.getAttribute(L"action"), entry.getAttribute(L"detail")};
    }
    const int which = AsciiNameIs(a.name, L"id")        ? 0
                      : AsciiNameIs(a.name, L"message") ? 1
                      : AsciiNameIs(a.name, L"action")  ? 2
                      : AsciiNameIs(a.name, L"detail")  ? 3
                                                        : -1;
    // A first attribute written without a value still hides later ones of its name.
    if (which < 0 || (seen & (1u << which))) continue;
    seen |= 1u << which;
    const wchar_t** slots[] = {&found.id, &found.message, &found.action, &found.detail};
    *slots[which] = a.value;
  }
  return found;
}
}  // namespace

Localization* Localization::Instance() {
  if (!m_Instance) {
    m_Instance = new Localization();
    m_Instance->LoadLocalizationFile();
  }
  return m_Instance;
}

Localization* Localization::Instance(const std::wstring& language) {
  if (!m_Instance) {
    auto* table = new Localization();
    table->SetLanguage(language);
    table->m_table.clear();
    table->LoadLocalizationFile();
    table->m_languageChosen = true;
    m_Instance = table;
  } else if (!m_Instance->m_languageChosen) {
    // A failure before the first initialization made the table without a language (and without
    // the core log): the language asked for now decides, as it would have on a fresh start.
    m_Instance->SetLanguage(language);
    m_Instance->m_table.clear();
    m_Instance->LoadLocalizationFile();
    m_Instance->m_languageChosen = true;
  }
  return m_Instance;
}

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
    xmlparser::XMLResults results{};
    const xmlparser::XMLNode root =
        xmlparser::XMLNode::parseFile(path.c_str(), L"localization", &results);
    if (results.error != xmlparser::eXMLErrorNone) {
      QVU_Log(L"Loading localization file " + path + L" failed(" +
              std::to_wstring(static_cast<int>(results.error)) +
              L"). So, log file will not have proper error description!.");
      return;
    }
    for (int i = 0; i < root.nChildNode(); ++i) {
      const xmlparser::XMLNode entry = root.getChildNode(i);
      const EntryAttributes found = FindEntryAttributes(entry);
      const unsigned long id = found.id ? QVU_GetULongValueW(found.id, 16) : 0;
      // The first entry of an id counts; its record is filled in place.
      const auto [slot, added] = m_table.try_emplace(id);
      if (!added) continue;
      __ErrorMessageDTO__& record = slot->second;
      record.errorCode = static_cast<uint32_t>(id);
      if (found.message) record.message = found.message;
      if (found.action) record.action = found.action;
      if (found.detail) record.detail = found.detail;
    }
    QVU_Log(L"Successfully processed " + path);
  } catch (const QVUException& e) {
    QVU_Log(e.GetExceptionLoggingMessage());
  }
}

__ErrorMessageDTO__ Localization::GetLocalizedMessage(unsigned long id) const {
  const auto it = m_table.find(id);
  if (it != m_table.end()) return it->second;
  __ErrorMessageDTO__ missing;
  missing.errorCode = static_cast<uint32_t>(id);
  missing.message = kNoEntry;
  return missing;
}

std::wstring GetLanguageSupported(const std::wstring& language) {
  if (language == L"en" || language == L"jp" || language == L"cn") return language;
  return L"en";
}

std::wstring GetErrorMessageForLogging(const __ErrorMessageDTO__& record) {
  std::wstring text = record.message;
  if (!record.additional.empty()) text += L" [ Additional message: " + record.additional + L" ] ";
  if (!record.detail.empty()) text += L" [ Details: " + record.detail + L" ] ";
  if (!record.action.empty()) text += L" [ Action: " + record.action + L" ] ";
  return text;
}

std::wstring LocalizeMessage(unsigned long id, const std::wstring& additional) {
  __ErrorMessageDTO__ record = Localization::Instance()->GetLocalizedMessage(id);
  record.additional = additional;
  return GetErrorMessageForLogging(record);
}

__ErrorMessageDTO__ GetLocalizeFormatMessage(const std::wstring& additional, unsigned long id,
                                             const qvu::FormatArgs& args) {
  __ErrorMessageDTO__ record = Localization::Instance()->GetLocalizedMessage(id);
  record.additional = additional;
  if (!record.detail.empty()) record.detail = qvu::FormatDetail(record.detail, args);
  return record;
}
