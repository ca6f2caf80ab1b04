// The iSCSI adapter kinds that discovery creates by keyword, and the host operations 28 and 29.
#include "be2_iscsi_adapter.h"
#include "cna_adapter_factory.h"
#include "zw_ois_adapter.h"

namespace {
CNAAdapter* NewZWOIS(const std::wstring& kind) { return new ZWOISAdapter(kind); }
CNAAdapter* NewBE2iSCSI(const std::wstring& kind) { return new BE2iSCSIAdapter(kind); }

const CNAAdapterKindRegistrar kZWOIS(L"zwois", NewZWOIS);
const CNAAdapterKindRegistrar kBE2iSCSI(L"be2iscsi", NewBE2iSCSI);

struct HostOperations {
  HostOperations() { RegisterHostOperationHandler(&iSCSIAdapter::DoAdapterIndependentOperation); }
};
const HostOperations kHostOperations;
}  // namespace
