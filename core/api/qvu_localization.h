#pragma once
// The localization table: message id -> localized error record, loaded once per creation from
// "localization_<lang>.xml" in the current directory.
#include <string>

#include "core/api/qvu_detail_format.h"
#include "core/api/qvu_localization_table.h"
#include "core/include/qvu_records.h"

class Localization {
 public:
  static Localization* Instance();                              // created without a language
  // The first call with a language decides it; a table made before without one takes it then.
  static Localization* Instance(const std::wstring& language);
  static void DeleteInstance();

  void SetLanguage(const std::wstring& language);  // also opens the core log
  __ErrorMessageDTO__ GetLocalizedMessage(unsigned long id) const;
  const std::wstring& GetLanguage() const { return m_language; }
  size_t EntryCount() const { return m_table.Size(); }

  static Localization* m_Instance;

 private:
  Localization() = default;
  void LoadLocalizationFile();  // into the empty table

  std::wstring m_language;
  bool m_languageChosen = false;
  LocalizationTable m_table;
};

// "en", "jp" or "cn" when the text is exactly one of them; "en" otherwise.
std::wstring GetLanguageSupported(const std::wstring& language);

// Message, then " [ Additional message: X ] ", " [ Details: D ] ", " [ Action: A ] " when set.
std::wstring GetErrorMessageForLogging(const __ErrorMessageDTO__& record);

std::wstring LocalizeMessage(unsigned long id, const std::wstring& additional);

// The id's record with the additional message and the detail filled from the values.
__ErrorMessageDTO__ GetLocalizeFormatMessage(const std::wstring& additional, unsigned long id,
                                             const qvu::FormatArgs& args);

template <class... A>
std::wstring GetLocalizeMessage_VarArgumentW(unsigned long id, A&&... args) {
  return GetErrorMessageForLogging(
      GetLocalizeFormatMessage(L"", id, qvu::MakeFormatArgs(std::forward<A>(args)...)));
}

template <class... A>
std::wstring GetLocalizeMessage_VarArgumentW(const std::wstring& additional, unsigned long id,
                                             A&&... args) {
  return GetErrorMessageForLogging(
      GetLocalizeFormatMessage(additional, id, qvu::MakeFormatArgs(std::forward<A>(args)...)));
}
