// The iSCSI adapter kinds that discovery creates by keyword, and the host operations 28 and 29.
#include "core/iscsi/be2_iscsi_adapter.h"
#include "core/api/cna_adapter_factory.h"
#include "core/iscsi/zw_ois_adapter.h"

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
