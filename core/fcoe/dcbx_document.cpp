// The DCBX configuration element of requests 129/130: reading the fields a user can change into
// an HX_DCBX_CFG_PARAMS, and laying new values over the element just read so that every other
// field goes back as the provider sent it.
#include <cstdlib>

#include "core/serviceapi/ksx_xml_nodes.h"
#include "core/api/qvu_convert.h"
#include "core/api/qvu_log.h"
#include "core/fcoe/zw_fcoe_adapter.h"

namespace {

using ksx::Node;
using Config = HX_DCBX_CFG_PARAMS;

const wchar_t kConfigElement[] = L"HxapiDCBXCfgParam_OUTPUT";
const wchar_t kAppTable[] = L"HxDCBXAdminPriorityAppTable_OUTPUT";

// Pairs an element name prefix with the eight-value member it maps to; the entry elements carry
// the index, as in admin_configuration_ets_pg_3.
struct ArrayField {
  const wchar_t* prefix;
  uint32_t (Config::*entries)[8];
};
const ArrayField kArrays[] = {
    {L"admin_configuration_bw_percentage", &Config::admin_configuration_bw_percentage},
    {L"admin_configuration_ets_pg", &Config::admin_configuration_ets_pg},
};

struct AppField {
  const wchar_t* name;
  uint32_t HX_DCBX_ADMIN_PRIORITY_APP_TABLE::*field;
};
const AppField kAppFields[] = {{L"valid", &HX_DCBX_ADMIN_PRIORITY_APP_TABLE::valid},
                               {L"priority", &HX_DCBX_ADMIN_PRIORITY_APP_TABLE::priority},
                               {L"traffic_type", &HX_DCBX_ADMIN_PRIORITY_APP_TABLE::traffic_type},
                               {L"app_id", &HX_DCBX_ADMIN_PRIORITY_APP_TABLE::app_id}};

// Pointers to members let the reader and the writer walk one table, so a scalar added to kScalars
// is handled in both directions.
struct ScalarField {
  const wchar_t* name;
  uint32_t Config::*field;
};
const ScalarField kScalars[] = {{L"admin_pfc_enable", &Config::admin_pfc_enable},
                                {L"admin_ets_enable", &Config::admin_ets_enable},
                                {L"admin_pfc_bitmap", &Config::admin_pfc_bitmap}};

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.rfind(prefix, 0) == 0;
}

std::wstring Decimal(uint32_t value) { return QVU_NumerictoWString(value, false); }

// Calls visit(entry element, index) for each array entry element present.
template <class Visit>
void ForEachEntry(const Node& config, const wchar_t* prefix, int count, Visit&& visit) {
  // The index is part of the element name, as in admin_priority_app_2. An absent entry is skipped,
  // so the caller's value for it stays untouched.
  for (int i = 0; i < count; ++i) {
    const std::wstring name = std::wstring(prefix) + L"_" + std::to_wstring(i);
    const Node entry = config.getChildNode(name.c_str());
    if (!entry.isEmpty()) visit(entry, i);
  }
}

// Calls handle(configuration element) for each one under the document's root element; false
// when the document does not parse.
template <class Handle>
bool ForEachConfigElement(const std::wstring& document, Handle&& handle) {
  xmlparser::XMLResults results{};
  const Node top = Node::parseString(document.c_str(), nullptr, &results);
  if (results.error != xmlparser::eXMLErrorNone) {
    QVU_Log(L"Parsing Response XML Failed");
    return false;
  }
  // With a declaration, child 0 is the declaration node and the root element lies beneath it, so
  // the walk goes one level further down.
  Node root = top.getChildNode(0);
  // A document without a declaration parses to a nameless top node holding the root element.
  if (!root.isEmpty() && root.isDeclaration()) root = root.getChildNode(0);
  ksx::ForEachChild(root, [&](const Node& child) {
    if (ksx::Name(child) == kConfigElement) handle(child);
  });
  return true;
}

}  // namespace

// Overwrites only the fields found in the document, so config should come in initialised. A
// document that fails to parse is logged and leaves config as it was. With several configuration
// elements, later values win.
void ZWFCoEAdapter::ConvertDCBCfgXMLtoStruct(HX_DCBX_CFG_PARAMS& config, std::wstring document) {
  ForEachConfigElement(document, [&](const Node& element) {
    ksx::ForEachChild(element, [&](const Node& child) {
      const std::wstring name = ksx::Name(child);
      for (const ScalarField& s : kScalars)
        if (name == s.name) config.*s.field = ksx::UNumber(child);
      // One child with a matching prefix triggers a read of all the array's entries, looked up by
      // name from the parent. With eight entries present the pass repeats eight times with the
      // same result, so element order does not matter.
      for (const ArrayField& a : kArrays)
        if (StartsWith(name, a.prefix))
          ForEachEntry(element, a.prefix, 8, [&](const Node& entry, int i) {
            (config.*a.entries)[i] = ksx::UNumber(entry);
          });
      if (!StartsWith(name, L"admin_priority_app")) return;
      ForEachEntry(element, L"admin_priority_app", 4, [&](const Node& entry, int n) {
        ksx::ForEachChild(entry.getChildNode(kAppTable), [&](const Node& field) {
          for (const AppField& f : kAppFields)
            if (ksx::Name(field) == f.name) config.admin_priority_app[n].*f.field = ksx::UNumber(field);
        });
      });
    });
  });
}

// Replaces texts inside the parsed document, then writes the changed configuration element to the
// output. Entries the document lacks are not added. The output stays as passed in when the
// document does not parse or holds no configuration element.
void ZWFCoEAdapter::ConvertDCBCfgStructtoXML(HX_DCBX_CFG_PARAMS config, std::wstring document,
                                             std::wstring& element) {
  ForEachConfigElement(document, [&](const Node& found) {
    ksx::ForEachChild(found, [&](const Node& child) {
      const std::wstring name = ksx::Name(child);
      // Set to 1 whatever the document held; the field has no counterpart in the tables above.
      if (name == L"overwrite_settings") ksx::SetText(child, std::wstring(L"1"));
      for (const ScalarField& s : kScalars)
        if (name == s.name) ksx::SetText(child, Decimal(config.*s.field));
      for (const ArrayField& a : kArrays)
        if (StartsWith(name, a.prefix))
          ForEachEntry(found, a.prefix, 8, [&](const Node& entry, int i) {
            ksx::SetText(entry, Decimal((config.*a.entries)[i]));
          });
      if (!StartsWith(name, L"admin_priority_app")) return;
      ForEachEntry(found, L"admin_priority_app", 4, [&](const Node& entry, int n) {
        ksx::ForEachChild(entry.getChildNode(kAppTable), [&](const Node& field) {
          for (const AppField& f : kAppFields)
            if (ksx::Name(field) == f.name) ksx::SetText(field, Decimal(config.admin_priority_app[n].*f.field));
        });
      });
    });
    // Must come after the child loop, since it takes the text of found with the new values in it;
    // this relies on child and found sharing one tree.
    element = ksx::Unindented(found);
  });
}
