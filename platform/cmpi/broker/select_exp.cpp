/*
 * Wraps a parsed WQL query as a CMPISelectExp and evaluates it. MakeSelectExp parses the text
 * once, and later evaluations walk the stored tree. They differ only in where property values come
 * from: the instance's property list or the caller's accessor. Both hand wql::Matches a lookup
 * that gives nullopt for a missing property.
 */
#include "platform/cmpi/broker/select_exp.h"

#include <strings.h>

namespace cmpibroker {
namespace {

CMPIBoolean SelEvaluate(const CMPISelectExp* se, const CMPIInstance* inst, CMPIStatus* rc) {
  SelectExpObj* s = Checked<SelectExpObj>(se, rc);
  // If the expression is already bad, rc holds its error; passing null here keeps the second check
  // from replacing it.
  InstanceObj* i = Checked<InstanceObj>(inst, s ? rc : nullptr);
  if (s == nullptr || i == nullptr) return 0;
  return SelectMatches(*s->query, *i);
}

CMPIBoolean SelEvaluateUsingAccessor(const CMPISelectExp* se, CMPIAccessor* accessor, void* parm,
                                     CMPIStatus* rc) {
  SelectExpObj* s = Checked<SelectExpObj>(se, rc);
  if (s == nullptr) return 0;
  if (accessor == nullptr) {
    SetRc(rc, CMPI_RC_ERR_INVALID_PARAMETER);
    return 0;
  }
  return wql::Matches(*s->query, [&](const std::string& name) -> std::optional<CMPIData> {
    const CMPIData d = accessor(name.c_str(), parm);
    // A property reported as not found counts as null in the condition, so p = 1 is Unknown and p
    // IS NULL is True.
    if (d.state & CMPI_notFound) return std::nullopt;
    return d;
  });
}

CMPIString* SelGetString(const CMPISelectExp* se, CMPIStatus* rc) {
  SelectExpObj* s = Checked<SelectExpObj>(se, rc);
  return s ? &MakeString(s->text, BrokerArena())->cmpi : nullptr;
}

// Normal forms of the condition are not offered; providers evaluate through the broker.
CMPISelectCond* SelGetNormalForm(const CMPISelectExp* se, CMPIStatus* rc) {
  if (Checked<SelectExpObj>(se, rc) != nullptr) SetRc(rc, CMPI_RC_ERR_NOT_SUPPORTED);
  return nullptr;
}

}  // namespace

const CMPISelectExpFT kSelectExpFT = {
    CMPICurrentVersion, ReleaseObject<SelectExpObj, CMPISelectExp>,
    CloneObject<SelectExpObj, CMPISelectExp>, SelEvaluate, SelGetString, SelGetNormalForm,
    SelGetNormalForm, SelEvaluateUsingAccessor,
};

SelectExpObj* Copy(const SelectExpObj& s) {
  // Copies share one const parsed tree, so cloning does not parse again. The handle is set
  // afterwards because it must point at the new object itself.
  auto* copy = new SelectExpObj{{nullptr, &kSelectExpFT}, nullptr, s.text, s.language, s.query};
  copy->cmpi.hdl = copy;
  return copy;
}

SelectExpObj* MakeSelectExp(const char* query, const char* lang, Arena* owner, CMPIStatus* rc) {
  if (query == nullptr || lang == nullptr) {
    SetRc(rc, CMPI_RC_ERR_INVALID_PARAMETER);
    return nullptr;
  }
  if (strcasecmp(lang, "WQL") != 0) {
    if (rc) *rc = StatusWithText(CMPI_RC_ERR_QUERY_LANGUAGE_NOT_SUPPORTED,
                                 std::string("query language not supported: ") + lang);
    return nullptr;
  }
  std::string error;
  std::optional<wql::Query> parsed = wql::Parse(query, &error);
  if (!parsed) {
    if (rc) *rc = StatusWithText(CMPI_RC_ERR_INVALID_QUERY, "invalid query: " + error);
    return nullptr;
  }
  // The prototype sits on the stack with a null handle; Copy makes the heap object with a valid
  // one, and that is what joins the arena.
  SelectExpObj proto{{nullptr, &kSelectExpFT}, nullptr, query, lang,
                     std::make_shared<const wql::Query>(std::move(*parsed))};
  SelectExpObj* s = JoinArena(Copy(proto), owner);
  SetRc(rc, CMPI_RC_OK);
  return s;
}

bool SelectMatches(const wql::Query& query, const InstanceObj& inst) {
  return wql::Matches(query, [&](const std::string& name) -> std::optional<CMPIData> {
    const Named* n = FindNamed(inst.properties, name.c_str());
    if (n == nullptr) return std::nullopt;
    return n->data.data();
  });
}

}  // namespace cmpibroker
