/*
 * Carries the common part of the setting classes, which supply only Fill and Change. A fill sets
 * the keys and the three fixed texts, then opens the device and lets Fill add what the controller
 * holds; a modification opens the device and passes Change the instance with its property list.
 * The local device object lives until Fill or Change has returned, so their calls run while it is
 * open.
 */
#include "provider/cim/oob/oob_setting.h"

#include "provider/core/support/QarnDebug.h"

namespace oob {

void Given::NamedText(const char* name, QarnString& field) const {
    if (!Named(name) || !inst || !inst->ft) return;
    CMPIStatus rc{CMPI_RC_OK, nullptr};
    const CMPIData d = inst->ft->getProperty(inst, name, &rc);
    if (rc.rc != CMPI_RC_OK || (d.state & CMPI_notFound)) return;  // left out: kept
    QarnString text;
    // The raw property was found above, so a failed conversion here is taken as a null and empties
    // the field.
    field = VyxCmpiProviderUtil::GetInstanceProperty(inst, name, text) ? text : QarnString("");
}

bool Given::Bytes(const char* name, std::vector<std::uint8_t>& out) const {
    if (!inst || !inst->ft) return false;
    CMPIStatus rc{CMPI_RC_OK, nullptr};
    const CMPIData d = inst->ft->getProperty(inst, name, &rc);
    // The type is tested before the conversion, so only a uint8 array that is not null reaches it;
    // a property that was left out fails on one of these tests or on the return code.
    if (rc.rc != CMPI_RC_OK || d.type != CMPI_uint8A || (d.state & CMPI_nullValue)) return false;
    return VyxCmpiProviderUtil::GetInstanceProperty(inst, name, out);
}

SettingInstance::SettingInstance(const char* cimClass, const char* elementName)
    : VyxCIMClassInstance(mstrInstanceID), mClass(cimClass), mElementName(elementName) {
    mstrInstanceID = "QARN:";
    // Skipping five characters turns "QARN_OOBManagementWebServerSetting" into
    // "QARN:OOBManagementWebServerSetting"; a class name must therefore start with a prefix of
    // exactly that length.
    mstrInstanceID += cimClass + 5;  // the class name without its schema prefix
    AddKey("InstanceID", mstrInstanceID);
}

bool SettingInstance::FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) {
    FillInstanceKeys(inst);
    const Filler set{props, inst};
    set("Caption", mClass);
    set("Description", mClass);
    set("ElementName", mElementName);
    accounts::Device device;
    if (!device.Open()) return false;
    return Fill(device.Api(), set);
}

CMPIStatus SettingInstance::ModifyInstance(const CMPIInstance* inst, const char** props) {
    accounts::Device device;
    if (!device.Open()) return Status(CMPI_RC_ERR_ACCESS_DENIED);
    return Change(device.Api(), Given{inst, props});
}

void SettingInstance::PrintMemory(const char* indent) {
    QarnDebug::Print(1, "%s%s.%s(\"%s\") at address[%p - 0x%x].", indent, mClass, "mstrInstanceID",
                     mstrInstanceID.c_str(), static_cast<void*>(&mstrInstanceID),
                     static_cast<unsigned>(sizeof mstrInstanceID));
    VyxCIMClassInstance::PrintMemory(indent);
}

std::vector<std::uint8_t> BytesOf(const unsigned char* data, unsigned length) {
    return std::vector<std::uint8_t>(data, data + length);
}

}  // namespace oob
