/*
 * Turns the text answers of sg_inq and sg_readcap into the fields of one LUN_R_INFO. The inquiry
 * has to run first, because the capacity step relies on the valid flag and the DeviceType it
 * leaves in the record. Both steps return 0 for success and 1 for failure.
 */
#include "provider/model/storage/lun_inquiry.h"

#include <string>

#include "provider/model/system/HxUtility.h"
#include "src/common/sysroot/qvu_sysroot.h"
#include "provider/model/parsers/sg3_output.h"
#include "provider/model/storage/storage_tool.h"

namespace hxmodel {

int InquireLun(const QarnStringT<char>& generic, const HCTL_INFO& hctl, LUN_R_INFO& info, const char* who,
               const std::list<DEV_DIR_INFO>* nodes) {
    // Cleared before the first return, so a record used again cannot pass off an earlier reading
    // as current.
    info.valid = 0;
    info.MissingProgram.Empty();  // a program installed since the last read is there now
    if (generic.IsEmpty()) {
        QarnDebug::Print(4, "Could not find device name in %s\r\n", who);
        return 1;
    }
    const auto inq = RunTool({"sg_inq", qvu::SysPath(generic.c_str())});
    if (inq.missing) info.MissingProgram = "sg_inq";
    // Parsed into locals and copied only once every field was read, so a partly readable inquiry
    // never mixes new and old texts.
    std::string vendor, product, revision;
    unsigned type = 0;
    if (!inq.started || inq.status != 0 || !ParseInquiryField(inq.output, "Vendor identification", vendor) ||
        !ParseInquiryField(inq.output, "Product identification", product) ||
        !ParseInquiryField(inq.output, "Product revision level", revision)) {
        QarnDebug::Print(4, "GetVendorID() call in %s Failed\r\n", who);
        return 1;
    }
    if (!ParseDeviceType(inq.output, type)) {
        QarnDebug::Print(4, "GetDeviceType() call in %s Failed\r\n", who);
        return 1;
    }
    info.DeviceType = type;
    info.VendorID = vendor.c_str();
    info.ProductID = product.c_str();
    info.ProductRevision = revision.c_str();
    QarnStringT<char> node;
    // Failing to find the block node is only traced: the LUN still becomes valid.
    if (!HxUtility::GetDeviceName(hctl, node, false, nodes))
        QarnDebug::Print(4, "GetDeviceName() call in %s failed to get the device name for %d:%d:%d:%lld\r\n", who,
                         hctl.host, hctl.channel, hctl.target, static_cast<long long>(hctl.lun));
    info.DeviceName = node;
    info.valid = 1;
    return 0;
}

int ReadLunCapacity(const QarnStringT<char>& generic, LUN_R_INFO& info) {
    info.Capacity = ~0ull;
    // Without the inquiry the device's type is unknown, and so is whether it has a capacity.
    if (generic.IsEmpty() || !info.valid) return 1;
    // Type 0 is a SCSI disk; type 5, a CD/DVD drive, gets capacity 0 and success without running
    // sg_readcap.
    if (info.DeviceType != 0) {
        info.Capacity = 0;
        return 0;
    }
    const auto run = RunTool({"sg_readcap", qvu::SysPath(generic.c_str())});
    uint64_t size = 0;
    // A name noted by the inquiry is kept.
    if (run.missing && info.MissingProgram.IsEmpty()) info.MissingProgram = "sg_readcap";
    if (!run.started || run.status != 0 || !ParseReadCapacity(run.output, size)) return 1;
    info.Capacity = size;
    QarnDebug::Print(1, "Capacity: %ld\n", static_cast<long>(size));
    return 0;
}

}  // namespace hxmodel
