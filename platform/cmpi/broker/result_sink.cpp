/*
 * Collects the results a provider returns. Calls arrive through the function table and end in
 * ResultAccess, which finds the sink from the handle and appends a deep copy of the value to its
 * items, in call order. The last entry of the table marks the sink as done.
 */
#include "platform/cmpi/broker/cmpi_broker.h"
#include "platform/cmpi/broker/objects.h"

namespace cmpibroker {

struct ResultAccess {
  static ResultSink* Sink(const CMPIResult* r) {
    return r && r->hdl ? static_cast<ResultSink*>(r->hdl) : nullptr;
  }
  static CMPIStatus Add(const CMPIResult* r, const CMPIValue* value, CMPIType type) {
    ResultSink* sink = Sink(r);
    if (sink == nullptr) return Status(CMPI_RC_ERR_INVALID_HANDLE);
    OwnedData data;
    CMPIStatus st = OwnedData::FromValue(value, type, data);
    // A value that cannot be copied is not stored, and its status goes back to the caller.
    if (st.rc == CMPI_RC_OK) sink->items_.push_back(std::move(data));
    return st;
  }
  static CMPIStatus Done(const CMPIResult* r) {
    ResultSink* sink = Sink(r);
    if (sink == nullptr) return Status(CMPI_RC_ERR_INVALID_HANDLE);
    sink->done_ = true;
    return Status(CMPI_RC_OK);
  }
};

namespace {

CMPIStatus Release(CMPIResult*) { return Status(CMPI_RC_OK); }  // the sink's owner frees it
CMPIResult* Clone(const CMPIResult*, CMPIStatus* rc) {
  SetRc(rc, CMPI_RC_ERR_NOT_SUPPORTED);
  return nullptr;
}
CMPIStatus ReturnData(const CMPIResult* r, const CMPIValue* value, const CMPIType type) {
  return ResultAccess::Add(r, value, type);
}
CMPIStatus ReturnInstance(const CMPIResult* r, const CMPIInstance* inst) {
  // Without this check a null instance would be stored as a null value, because FromValue accepts
  // one.
  if (inst == nullptr || inst->hdl == nullptr) return Status(CMPI_RC_ERR_INVALID_PARAMETER);
  CMPIValue v{};
  v.inst = const_cast<CMPIInstance*>(inst);
  return ResultAccess::Add(r, &v, CMPI_instance);
}
CMPIStatus ReturnObjectPath(const CMPIResult* r, const CMPIObjectPath* op) {
  if (op == nullptr || op->hdl == nullptr) return Status(CMPI_RC_ERR_INVALID_PARAMETER);
  CMPIValue v{};
  v.ref = const_cast<CMPIObjectPath*>(op);
  return ResultAccess::Add(r, &v, CMPI_ref);
}

const CMPIResultFT kResultFT = {
    CMPICurrentVersion, Release, Clone, ReturnData, ReturnInstance, ReturnObjectPath,
    ResultAccess::Done,
};

}  // namespace

// The handle points at this very object, so a sink copied or moved member by member would still
// lead callers to the old one.
ResultSink::ResultSink() : cmpi_{this, &kResultFT} {}

}  // namespace cmpibroker
