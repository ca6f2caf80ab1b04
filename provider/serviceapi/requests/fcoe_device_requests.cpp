// 157, 158, 159, 65: an FCoE device's record, its FC host counters, its VN ports and one VN
// port's state, read from the storage model without a lock.
#include <cstring>

#include "HxFCoE.h"
#include "fcoe_record_nodes.h"
#include "fcoe_requests.h"
#include "object_model.h"
#include "request_document.h"

namespace {

int ParseFCoEDeviceDocument(const char* document, const char* root, QarnStringT<char>& pnp) {
    RequestDocument doc;
    if (int rc = doc.Parse(document, root)) return rc;
    doc.ReadBase64("PhyPnpId", pnp);
    return RR_Success;
}

XML_VNPORT_R_INFO ToVNPortRecord(const char* id, const VNPORT_R_INFO& info) {
    XML_VNPORT_R_INFO r;
    r.Id = id;
    std::memcpy(r.Wwpn, info.Wwpn, sizeof r.Wwpn);
    std::memcpy(r.Wwnn, info.Wwnn, sizeof r.Wwnn);
    std::memcpy(r.ParentWwpn, info.ParentWwpn, sizeof r.ParentWwpn);
    std::memcpy(r.NPIVTag, info.NPIVTag, sizeof r.NPIVTag);
    std::memcpy(r.FPMAMacAddress, info.FPMAMacAddress, sizeof r.FPMAMacAddress);
    std::memcpy(r.FabricName, info.FabricName, sizeof r.FabricName);
    std::memcpy(r.FCFMacAddress, info.FCFMacAddress, sizeof r.FCFMacAddress);
    std::memcpy(r.FCFNodeWWN, info.FCFNodeWWN, sizeof r.FCFNodeWWN);
    std::memcpy(r.FCFPortWWN, info.FCFPortWWN, sizeof r.FCFPortWWN);
    r.PortFCID = info.PortFCID;
    r.FCMap = info.FCMap;
    r.FabricVLAN = info.FabricVLAN;
    r.FabricPriority = info.FabricPriority;
    r.PortType = info.PortType;
    r.LinkKeepaliveInterval = info.LinkKeepaliveInterval;
    r.Speed = info.Speed;
    r.valid = info.valid;
    return r;
}

}  // namespace

// ---- 157 ---------------------------------------------------------------------------------------

int XMLGetFCoEDeviceImp::ParseInputXML(const char* document) {
    return ParseFCoEDeviceDocument(document, "GetFCoEDevice_INPUT", mPhyPnpId);
}

int XMLGetFCoEDeviceImp::ExecuteMethod() {
    VyxAutoRefCountObjPtr<HxFCoEDevice> device;
    if (int rc = ResolveFCoEDevice(mPhyPnpId, device)) return rc;
    FCOE_R_INFO info;
    if (device->GetFCoEInfo(info) != 0) return RR_ObjectMissing;
    XML_FCOE_R_INFO r;
    r.Id = device->GetId();
    r.InstanceId = info.Id;  // the same text as the device id
    r.Description = info.Description;
    r.Title = info.Title;
    r.DriverVersion = info.DriverVersion;
    r.DriverDate = info.DriverDate;
    r.DriverName = info.DriverName;
    r.DriverLoaded = info.DriverLoaded != 0;
    r.MACAddress = info.MACAddress;
    std::memcpy(r.Wwnn, info.Wwnn, sizeof r.Wwnn);
    std::memcpy(r.Wwpn, info.Wwpn, sizeof r.Wwpn);
    r.MTU = info.MTU;
    r.FCFSelectionMethod = info.FCFSelectionMethod;
    r.FriendlyName = info.FriendlyName;
    r.VLANID = info.VLANID;
    r.valid = info.valid;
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
    _FCOE_HBA_STATISTICS s;
    if (device->GetHBAStatistics(s) != 0) return RR_ObjectMissing;
    XML_FCOE_HBA_STATISTICS r;
    r.Id = device->GetId();
    // The thirty counters in the same order in both records.
    static_assert(sizeof s == 30 * sizeof(std::uint64_t));
    std::memcpy(&r.RxFCoEFrames, &s, sizeof s);
    static_assert(offsetof(XML_FCOE_HBA_STATISTICS, LinkFailures) - offsetof(XML_FCOE_HBA_STATISTICS, RxFCoEFrames) ==
                  offsetof(_FCOE_HBA_STATISTICS, LinkFailures));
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
    mVNPorts.clear();
    VyxAutoRefCountObjPtr<HxFCoEDevice> device;
    if (int rc = ResolveFCoEDevice(mPhyPnpId, device)) return rc;
    // Each port is held while it is read; the count is read again on every pass.
    for (unsigned i = 0; i < device->GetVNPortCount() && i <= 0xFFFF; ++i) {
        VyxAutoRefCountObjPtr<HxVNPort> port;
        VNPORT_R_INFO info;
        if (device->GetVNPort(static_cast<unsigned short>(i), port) != 0 || port.IsNull() ||
            port->GetVNPortInfo(info) != 0)
            return RR_ObjectMissing;
        mVNPorts.push_back(ToVNPortRecord(port->GetId(), info));
    }
    return RR_Success;
}

int XMLGetVNPortsOnFCoEDeviceImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("GetVNPortsOnFCoEDevice", response,
                         [&](xmlTextWriter* w) { return WriteWrappedRecords(w, "VNPort", mVNPorts, AddVNPortInfoNode); });
}

// ---- 65 ----------------------------------------------------------------------------------------

int XMLGetVNPortStateImp::ParseInputXML(const char* document) {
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
    if (device->GetVNPort(mVNPortId.c_str(), port) != 0 || port.IsNull()) return RR_ObjectMissing;
    unsigned online = 0;
    if (port->GetPortState(online) != 0) return RR_ObjectMissing;
    mState = online;
    return RR_Success;
}

int XMLGetVNPortStateImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("GetVNPortState", response,
                         [&](xmlTextWriter* w) { return WriteUnsignedElement(w, "PortState", mState); });
}
