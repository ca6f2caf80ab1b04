#pragma once
// The provider's request catalogue, read from its header of plain rows; the core never links the
// provider, so tests expand the rows on their own.
#include <map>
#include <string>

#include "provider/serviceapi/framework/request_catalogue.h"

namespace coretest {

struct CatalogueRow {
  std::wstring name;  // the facade class name without "XML"
  char kind;          // B built, F answers a fixed code, N not built (every step answers 2000)
};

inline std::wstring WidenAscii(const char* text) {
  return std::wstring(text, text + std::char_traits<char>::length(text));
}

inline std::map<int, CatalogueRow> ProviderCatalogue() {
  std::map<int, CatalogueRow> rows;
#define X(number, Name, admin, async, kind) rows[number] = {WidenAscii(#Name), #kind[0]};
  QVU_REQUEST_CATALOGUE
#undef X
  return rows;
}

}  // namespace coretest
