// The FCoE adapter kinds that discovery creates by keyword.
#include "cna_adapter_factory.h"
#include "elx_cna_adapter.h"
#include "zw_fcoe_adapter.h"

namespace {
CNAAdapter* NewZWFCoE(const std::wstring& kind) { return new ZWFCoEAdapter(kind); }
CNAAdapter* NewELXCNA(const std::wstring& kind) { return new ELXCNAAdapter(kind); }

const CNAAdapterKindRegistrar kZWFCoE(L"zwfcoe", NewZWFCoE);
const CNAAdapterKindRegistrar kELXCNA(L"elxcna", NewELXCNA);
}  // namespace
