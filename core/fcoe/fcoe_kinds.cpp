// The FCoE adapter kinds that discovery creates by keyword.
#include "core/api/cna_adapter_factory.h"
#include "core/fcoe/elx_cna_adapter.h"
#include "core/fcoe/zw_fcoe_adapter.h"

namespace {
CNAAdapter* NewZWFCoE(const std::wstring& kind) { return new ZWFCoEAdapter(kind); }
CNAAdapter* NewELXCNA(const std::wstring& kind) { return new ELXCNAAdapter(kind); }

const CNAAdapterKindRegistrar kZWFCoE(L"zwfcoe", NewZWFCoE);
const CNAAdapterKindRegistrar kELXCNA(L"elxcna", NewELXCNA);
}  // namespace
