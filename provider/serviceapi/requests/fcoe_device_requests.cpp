// 157, 158, 159, 65: an FCoE device's record, its FC host counters, its VN ports and one VN
// port's state, read from the storage model without a lock.
#include "provider/model/storage/HxFCoE.h"
#include "provider/serviceapi/structs/fcoe_record_nodes.h"
#include "provider/serviceapi/requests/fcoe_requests.h"
#include "provider/serviceapi/framework/object_model.h"
#include "provider/serviceapi/framework/request_document.h"

namespace {

// Shared by requests 157 and 159. Only a document that does not parse under the expected root is
// refused here; the id itself is first put to use when ExecuteMethod resolves the device.
int ParseFCoEDeviceDocument(const char* document, const char* root, QarnStringT<char>& pnp) {
    RequestDocument doc;
    if (int rc = doc.Parse(document, root)) return rc;
    doc.ReadBase64("PhyPnpId", pnp);
    return RR_Success;
}

}  // namespace

// ---- 157 ---------------------------------------------------------------------------------------

int XMLGetFCoEDeviceImp::ParseInputXML(const char* document) {
    return ParseFCoEDeviceDocument(document, "GetFCoEDevice_INPUT", mPhyPnpId);
}

int XMLGetFCoEDeviceImp::ExecuteMethod() {
    VyxAutoRefCountObjPtr<HxFCoEDevice> device;
    if (int rc = ResolveFCoEDevice(mPhyPnpId, device)) return rc;
    // Filled as a local record and copied to mInfo at the end, so a failed read leaves the member
    // untouched.
    XML_FCOE_R_INFO r;
    if (device->GetFCoEInfo(r) != 0) return RR_ObjectMissing;
    // This copy must come before the next assignment. GetFCoEInfo leaves its id in r.Id, which is
    // then overwritten with the device's own id; swapping the two lines would lose the first text.
    r.InstanceId = r.Id;  // the same text as the device id
    r.Id = device->GetId();
    mInfo = r;
    return RR_Success;
}

int XMLGetFCoEDeviceImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("GetFCoEDevice", response, [&](xmlTextWriter* w) { return AddFCoEInfoNode(w, &mInfo); });
}

// ---- 158 ---------------------------------------------------------------------------------------

int XMLGetFCoEDeviceStatsImp::ParseInputXML(const char* document) {
    return ParseInputXML(document, "GetFCoEDeviceStats_INPUT", "PhyPnpId", mPhyPnpId, true);
}

int XMLGetFCoEDeviceStatsImp::ExecuteMethod() {
    VyxAutoRefCountObjPtr<HxFCoEDevice> device;
    if (int rc = ResolveFCoEDevice(mPhyPnpId, device)) return rc;
    XML_FCOE_HBA_STATISTICS r;
    if (device->GetHBAStatistics(r) != 0) return RR_ObjectMissing;
    // Set after GetHBAStatistics so that nothing the call writes into the record can replace the
    // device id.
    r.Id = device->GetId();
    mStats = r;
    return RR_Success;
}

int XMLGetFCoEDeviceStatsImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("GetFCoEDeviceStats", response,
                         [&](xmlTextWriter* w) { return AddFCoEDeviceStatsNode(w, &mStats); });
}

// ---- 159 ---------------------------------------------------------------------------------------

int XMLGetVNPortsOnFCoEDeviceImp::ParseInputXML(const char* document) {
    return ParseFCoEDeviceDocument(document, "GetVNPortsOnFCoEDevice_INPUT", mPhyPnpId);
}

int XMLGetVNPortsOnFCoEDeviceImp::ExecuteMethod() {
    // Cleared first, so a run that cannot resolve its device does not leave ports from an earlier
    // run in the list.
    mVNPorts.clear();
    VyxAutoRefCountObjPtr<HxFCoEDevice> device;
    if (int rc = ResolveFCoEDevice(mPhyPnpId, device)) return rc;
    // Each port is held while it is read; the count is read again on every pass.
    for (unsigned i = 0; i < device->GetVNPortCount() && i <= 0xFFFF; ++i) {
        VyxAutoRefCountObjPtr<HxVNPort> port;
        XML_VNPORT_R_INFO r;
        // The loop's bound of 0xFFFF keeps this cast exact: index 65536 would turn into 0 and read
        // the first port again. One port that cannot be fetched or read fails the whole request
        // instead of being skipped.
        if (device->GetVNPort(static_cast<unsigned short>(i), port) != 0 || port.IsNull() ||
            port->GetVNPortInfo(r) != 0)
            return RR_ObjectMissing;
        r.Id = port->GetId();
        mVNPorts.push_back(std::move(r));
    }
    return RR_Success;
}

int XMLGetVNPortsOnFCoEDeviceImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("GetVNPortsOnFCoEDevice", response,
                         [&](xmlTextWriter* w) { return WriteWrappedRecords(w, "VNPort", mVNPorts, AddVNPortInfoNode); });
}

// ---- 65 ----------------------------------------------------------------------------------------

int XMLGetVNPortStateImp::ParseInputXML(const char* document) {
    // Parsed here rather than through the shared helper because this request names two objects,
    // the device and one of its VN ports, both in base64.
    RequestDocument doc;
    if (int rc = doc.Parse(document, "GetVNPortState_INPUT")) return rc;
    doc.ReadBase64("PhyPnpId", mPhyPnpId);
    doc.ReadBase64("VNPortId", mVNPortId);
    return RR_Success;
}

int XMLGetVNPortStateImp::ExecuteMethod() {
    VyxAutoRefCountObjPtr<HxFCoEDevice> device;
    if (int rc = ResolveFCoEDevice(mPhyPnpId, device)) return rc;
    VyxAutoRefCountObjPtr<HxVNPort> port;
    // Looks the port up by its id text, where request 159 goes by index. The null test guards the
    // GetPortState call below, even when the lookup reports 0.
    if (device->GetVNPort(mVNPortId.c_str(), port) != 0 || port.IsNull()) return RR_ObjectMissing;
    unsigned online = 0;
    if (port->GetPortState(online) != 0) return RR_ObjectMissing;
    // Stored only once the port has answered, so a failed query never changes mState.
    mState = online;
    return RR_Success;
}

int XMLGetVNPortStateImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("GetVNPortState", response,
                         [&](xmlTextWriter* w) { return WriteUnsignedElement(w, "PortState", mState); });
}
