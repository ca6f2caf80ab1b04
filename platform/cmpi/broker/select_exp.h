#pragma once
#include <memory>

#include "platform/cmpi/broker/objects.h"
#include "platform/cmpi/broker/wql.h"

namespace cmpibroker {

struct SelectExpObj {
  CMPISelectExp cmpi;
  Arena* arena;
  std::string text;
  std::string language;
  std::shared_ptr<const wql::Query> query;
};

SelectExpObj* Copy(const SelectExpObj& s);

// Parses a query into a select expression owned by `owner`; rc tells why it failed.
SelectExpObj* MakeSelectExp(const char* query, const char* lang, Arena* owner, CMPIStatus* rc);

// Whether the instance satisfies the expression's condition.
bool SelectMatches(const wql::Query& query, const InstanceObj& inst);

}  // namespace cmpibroker
