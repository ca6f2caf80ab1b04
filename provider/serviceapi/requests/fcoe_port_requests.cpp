// 160, 161: the targets one VN port sees and a target's LUNs; 101, 102: NPIV virtual ports made
// and removed under the physical port's lock. The lists hold every object of one enumeration
// before reading any, so another request rebuilding the same lists never frees what is read.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "provider/model/storage/HxFCoE.h"
#include "provider/core/support/QarnDebug.h"
#include "provider/serviceapi/structs/fcoe_record_nodes.h"
#include "provider/serviceapi/requests/fcoe_requests.h"
#include "provider/serviceapi/requests/writer_fields.h"
#include "provider/serviceapi/framework/object_model.h"
#include "provider/serviceapi/framework/request_document.h"
#include "provider/serviceapi/framework/request_shapes.h"
#include "provider/serviceapi/structs/text_number.h"
#include "provider/serviceapi/xml/xml_tree.h"
#include "src/common/bootblock/fcoe_boot_limits.h"
#include "src/common/serviceapi/request_codes.h"

namespace {

// The "PhyPnpId" (base64) and "VNPortId" (plain) of a list request.
int ParseVNPortDocument(RequestDocument& doc, const char* document, const char* root, QarnStringT<char>& pnp,
                        QarnStringT<char>& vnPort) {
    if (int rc = doc.Parse(document, root)) return rc;
    doc.ReadBase64("PhyPnpId", pnp);
    if (const char* id = doc.Text("VNPortId")) vnPort = id;
    return RR_Success;
}

// The device and the VN port named by a list request; 0 or 2006.
int ResolveVNPort(const QarnStringT<char>& pnp, const QarnStringT<char>& id, VyxAutoRefCountObjPtr<HxVNPort>& port) {
    VyxAutoRefCountObjPtr<HxFCoEDevice> device;
    if (int rc = ResolveFCoEDevice(pnp, device)) return rc;
    if (device->GetVNPort(id.c_str(), port) != 0 || port.IsNull()) return RR_ObjectMissing;
    return RR_Success;
}

// "<name>_0" to "<name>_7", one byte each as a decimal number from 0 to 255: a world wide name
// fills its 8 bytes exactly (as on every road that names an FCoE port), so a byte missing or
// beyond a byte (257, -1, "zz", "0x41") is refused (2042), never wrapped into another port's name.
int ReadWorldWideName(const RequestDocument& doc, const char* name, std::uint8_t (&wwn)[8]) {
    static_assert(sizeof wwn == bootlayout::kFcoeWwnBytes);
    for (unsigned i = 0; i < 8; ++i) {
        char element[32];
        std::snprintf(element, sizeof element, "%s_%u", name, i);
        const char* text = doc.Text(element);
        const std::optional<std::uint64_t> byte = text ? qvu::structs::WholeNumber(text, 8) : std::nullopt;
        if (!byte) return RR_InvalidDocument;
        wwn[i] = static_cast<std::uint8_t>(*byte);
    }
    return RR_Success;
}

// "Refresh" above 0 asks for the refresh mark; 0, a negative number or no number does not.
bool ReadRefreshFlag(const RequestDocument& doc) {
    const char* text = doc.Text("Refresh");
    return text != nullptr && qvu::structs::DecimalSigned(text) > 0;
}

// The device under its port's lock (one try), then `change`; the refresh mark follows every
// answer of `change` when asked for. 2006 without the device or with the lock held.
int ChangeVirtualPorts(const QarnStringT<char>& pnp, bool refresh, const std::function<int(HxFCoEDevice&)>& change) {
    VyxAutoRefCountObjPtr<HxFCoEDevice> device;
    if (int rc = ResolveFCoEDevice(pnp, device)) return rc;
    return RunLockedSetter(pnp, [&](std::uint32_t) {
        const int rc = change(*device);
        if (refresh) MarkForRefresh();
        return rc;
    });
}

constexpr int kVirtualPortExists = requestcode::kVirtualPortExists;

}  // namespace

// ---- 160 ---------------------------------------------------------------------------------------

int XMLGetFCoETargetsOnVNPortImp::ParseInputXML(const char* document) {
    RequestDocument doc;
    return ParseVNPortDocument(doc, document, "GetFCoETargetsOnVNPort_INPUT", mPhyPnpId, mVNPortId);
}

int XMLGetFCoETargetsOnVNPortImp::ExecuteMethod() {
    mTargets.clear();
    VyxAutoRefCountObjPtr<HxVNPort> port;
    if (int rc = ResolveVNPort(mPhyPnpId, mVNPortId, port)) return rc;
    std::vector<VyxAutoRefCountObjPtr<HxFCoETarget>> held;
    for (unsigned i = 0, n = port->GetFCoETargetsCount(true); i < n && i <= 0xFFFF; ++i) {
        VyxAutoRefCountObjPtr<HxFCoETarget> target;
        if (port->GetFCoETarget(static_cast<unsigned short>(i), target, true) != 0 || target.IsNull())
            return RR_ObjectMissing;
        held.push_back(target);
    }
    std::vector<XML_FCOE_TARGET_R_INFO> targets;
    for (const auto& target : held) {
        XML_FCOE_TARGET_R_INFO r;
        if (target->GetFCoETargetInfo(r) != 0) continue;  // an unreadable target is left out
        r.Id = target->GetId();
        targets.push_back(std::move(r));
    }
    mTargets = std::move(targets);
    return RR_Success;
}

int XMLGetFCoETargetsOnVNPortImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("GetFCoETargetsOnVNPort", response,
                         [&](xmlTextWriter* w) { return WriteWrappedRecords(w, "Target", mTargets, AddFCoETargetNode); });
}

// ---- 161 ---------------------------------------------------------------------------------------

int XMLGetFCoETargetLunsImp::ParseInputXML(const char* document) {
    RequestDocument doc;
    if (int rc = ParseVNPortDocument(doc, document, "GetFCoETargetLuns_INPUT", mPhyPnpId, mVNPortId)) return rc;
    if (const char* id = doc.Text("TargetId")) mTargetId = id;
    return RR_Success;
}

int XMLGetFCoETargetLunsImp::ExecuteMethod() {
    mLuns.clear();
    VyxAutoRefCountObjPtr<HxVNPort> port;
    if (int rc = ResolveVNPort(mPhyPnpId, mVNPortId, port)) return rc;
    VyxAutoRefCountObjPtr<HxFCoETarget> target;
    if (port->GetFCoETarget(mTargetId.c_str(), target, true) != 0 || target.IsNull()) return RR_ObjectMissing;
    std::vector<VyxAutoRefCountObjPtr<HxFCoELun>> held;
    for (unsigned i = 0, n = target->GetFCoELunCount(); i < n && i <= 0xFFFF; ++i) {
        VyxAutoRefCountObjPtr<HxFCoELun> lun;
        if (target->GetFCoELun(static_cast<unsigned short>(i), lun) != 0 || lun.IsNull()) return RR_ObjectMissing;
        held.push_back(lun);
    }
    std::vector<XML_LUN_R_INFO> luns;
    for (const auto& lun : held) {
        XML_LUN_R_INFO r;  // the FCoE form has no version word
        if (lun->GetFCoELunInfo(r) != 0) continue;  // an unreadable LUN is left out
        luns.push_back(std::move(r));
    }
    mLuns = std::move(luns);
    return RR_Success;
}

int XMLGetFCoETargetLunsImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("GetFCoETargetLuns", response,
                         [&](xmlTextWriter* w) { return WriteWrappedRecords(w, "Lun", mLuns, AddFCoELunNode); });
}

// ---- 101 ---------------------------------------------------------------------------------------

int XMLCreateVirtualPortImp::ParseInputXML(const char* document) {
    RequestDocument doc;
    if (int rc = doc.Parse(document, "CreateVirtualPort_INPUT")) return rc;
    doc.ReadBase64("PnpId", mPhyPnpId);
    // A name byte given twice or past the eighth, or a name or tag longer than the port keeps,
    // would be passed over or cut with success.
    if (int rc = qvu::serviceapi::CheckDeclaredFields(doc.Root(), *qvu::serviceapi::FieldsOfWriter(101))) return rc;
    if (int rc = ReadWorldWideName(doc, "NodeWWN", mNodeWWN)) return rc;
    if (int rc = ReadWorldWideName(doc, "PortWWN", mPortWWN)) return rc;
    for (const char* required : {"VirtualPortName", "VirtualPortTag"}) {
        if (qvu::serviceapi::GetChildNode(doc.Root(), required) == nullptr) {
            QarnDebug::Print(4, "GetChildNode() failed to get %s in XMLCreateVirtualPortImp::ParseInputXML()\r\n",
                             required);
            return RR_StructMissing;
        }
    }
    if (const char* name = doc.Text("VirtualPortName")) mName = name;
    if (const char* tag = doc.Text("VirtualPortTag")) mTag = tag;
    mRefresh = ReadRefreshFlag(doc);
    return RR_Success;
}

int XMLCreateVirtualPortImp::ExecuteMethod() {
    return ChangeVirtualPorts(mPhyPnpId, mRefresh, [&](HxFCoEDevice& device) {
        bool exists = false;
        if (device.IsVirtualPortExist(mPortWWN, exists) != 0) return static_cast<int>(RR_ObjectMissing);
        if (exists) return kVirtualPortExists;
        return device.CreateVirtualPort(mNodeWWN, mPortWWN, mName.c_str(), mTag.c_str()) == 0
                   ? static_cast<int>(RR_Success)
                   : static_cast<int>(RR_ObjectMissing);
    });
}

int XMLCreateVirtualPortImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("CreateVirtualPort", response, nullptr);
}

// ---- 102 ---------------------------------------------------------------------------------------

int XMLRemoveVirtualPortImp::ParseInputXML(const char* document) {
    RequestDocument doc;
    if (int rc = doc.Parse(document, "RemoveVirtualPort_INPUT")) return rc;
    doc.ReadBase64("PnpId", mPhyPnpId);
    if (int rc = ReadWorldWideName(doc, "PortWWN", mPortWWN)) return rc;
    mRefresh = ReadRefreshFlag(doc);
    return RR_Success;
}

int XMLRemoveVirtualPortImp::ExecuteMethod() {
    return ChangeVirtualPorts(mPhyPnpId, mRefresh, [&](HxFCoEDevice& device) {
        return device.RemoveVirtualPort(mPortWWN) == 0 ? static_cast<int>(RR_Success) : static_cast<int>(RR_ObjectMissing);
    });
}

int XMLRemoveVirtualPortImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("RemoveVirtualPort", response, nullptr);
}
