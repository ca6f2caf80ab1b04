#pragma once
// What a writer (a long job's end, a request) tells the model it changed, so that the next call
// reads again no more than that: a rebuild of the whole model reads every adapter and, for each
// iSCSI function it makes anew, open-iscsi's sessions (iscsiadm), and waits for every call and
// job on the model. Each kind says what the model holds of it.
class HxPhysicalAdapter;

namespace model_change {

// Settings the model reads from the adapter at every use and keeps nowhere (a port's DCBX or LLDP
// settings, a driver's parameters): the views are built again from the model at their next use,
// the model kept as it is.
void SettingsWritten();

// One of the NIC's own images written (boot code, PXE, RZP, a VPD block): the firmware
// records of that adapter (versions, VPD) are read again at their next use, in the build the
// writer worked in and in the current one, and the views are built again. The caller is on the
// model (holds the gate).
void FirmwareWritten(HxPhysicalAdapter& written);

// Anything else, or a write that failed part way: the whole model is read again at the next call.
void AnyChange();

}  // namespace model_change
