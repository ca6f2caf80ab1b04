// CIM_LogicalPortGroup: the node of every FCoE VN port. The FCoE model does not list VN ports yet,
// so the class enumerates nothing until it does.
#include "storage_view.h"

namespace storage {
namespace {

bool Enumerate(std::vector<VyxCIMClassInstance*>&) { return true; }

}  // namespace
}  // namespace storage

INVENTORY_COLLECTION(CIM_LogicalPortGroup, storage::Enumerate);
