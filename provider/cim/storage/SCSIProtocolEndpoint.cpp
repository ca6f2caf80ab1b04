// QARN_SCSIProtocolEndpoint: the FCoE side of a function, a VN port and the FC targets it sees.
// The FCoE model does not list VN ports yet, so the class enumerates nothing until it does.
#include "storage_view.h"

namespace storage {
namespace {

bool Enumerate(std::vector<VyxCIMClassInstance*>&) { return true; }

}  // namespace
}  // namespace storage

INVENTORY_COLLECTION(QARN_SCSIProtocolEndpoint, storage::Enumerate);
