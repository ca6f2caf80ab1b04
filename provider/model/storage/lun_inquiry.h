#pragma once
// What the model reads of one SCSI logical unit, for iSCSI and FCoE LUNs alike: one sg_inq run on
// its generic node for vendor, product, revision and device type, its block node, and for disks
// one sg_readcap run for the capacity.
#include "provider/model/storage/HxStorage.h"

namespace hxmodel {

// Fills vendor, product, revision, DeviceType and DeviceName and sets valid; 1 (valid 0, the
// record otherwise unchanged) without a generic node or when the inquiry cannot be read.
// MissingProgram is set afresh: "sg_inq" when it is not on the host, else empty. `who` names the
// caller in traces; `nodes`, when given, is the device-node listing to find the block
// node in (HxUtility::GetDeviceName).
int InquireLun(const QarnStringT<char>& generic, const HCTL_INFO& hctl, LUN_R_INFO& info, const char* who,
               const std::list<DEV_DIR_INFO>* nodes = nullptr);

// Capacity of a disk from sg_readcap; 0 for any other device type; all ones (unknown), result 1,
// without a generic node, after a failed inquiry (the type is unknown) or when the tool fails
// (MissingProgram "sg_readcap" when it is not on the host).
int ReadLunCapacity(const QarnStringT<char>& generic, LUN_R_INFO& info);

}  // namespace hxmodel
