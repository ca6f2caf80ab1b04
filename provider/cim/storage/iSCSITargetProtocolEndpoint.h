#pragma once
// The target endpoint view's own entry for a change of one target.
#include "provider/core/class_instances.h"
#include "provider/model/adapter/HxHost.h"

namespace storage {
namespace iscsi_target_protocol_endpoint {

inline constexpr const char* kClass = "QARN_iSCSITargetProtocolEndpoint";

// The endpoint of the target named brought into the view, or out of it, as the model's target
// list holds the target now; false when the view is to be enumerated again anyway.
bool ShowTarget(VyxCIMClassInstances& view, HxHost& host, const char* name);

}  // namespace iscsi_target_protocol_endpoint
}  // namespace storage
