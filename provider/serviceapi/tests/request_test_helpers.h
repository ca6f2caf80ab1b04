// Helpers of the request tests: the default host's physical functions as the library reports
// them, request documents, response elements and the library's call log.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "provider/model/adapter/HxHost.h"
#include "provider/model/adapter/HxPhysicalAdapter.h"
#include "provider/model/adapter/HxPhysicalPort.h"
#include "provider/core/data_obj_lock.h"
#include "hxapi.h"
#include "provider/serviceapi/tests/service_test_env.h"

namespace sapitest {

// A companion's id is also empty when the library could not describe that companion, because PnpOf
// answers "" on failure.
struct Function {
    std::string pnp;
    std::uint32_t handle, nicType;
    std::string iscsi, fcoe;  // companions' PnP ids, "" when none
};

// Builds the id as bus, device, function and service name joined by colons: bus 2, device 0,
// function 0 and service "vyx1nd" give "2:0:0:vyx1nd". If either library call fails the result is
// "", and the service name is not asked for once the first call has failed.
inline std::string PnpOf(std::uint32_t handle) {
    HX_ADAPTER_INFO_EX r{};
    r.version = 11;
    char service[HX_SERVICE_NAME_SIZE] = {};
    if (HxapiGetPhyNic(handle, &r) != 0 || HxapiGetServiceName(handle, service, sizeof service) != 0) return "";
    return std::to_string(r.bus_no) + ":" + std::to_string(r.device_no) + ":" + std::to_string(r.function_no) + ":" +
           service;
}

inline std::vector<Function> PhysicalFunctions() {
    std::uint32_t count = 0;
    // EXPECT is used here because gtest's ASSERT macros need a function returning void.
    EXPECT_EQ(HxapiGetNumPhyNicEx(&count), 0u);
    std::vector<std::uint32_t> handles(count);
    EXPECT_EQ(HxapiGetAllPhyNicHandles(handles.data(), count), 0u);
    std::vector<Function> out;
    for (std::uint32_t h : handles) {
        HX_ADAPTER_INFO_EX r{};
        r.version = 11;
        EXPECT_EQ(HxapiGetPhyNic(h, &r), 0u);
        // Companion handles are considered just for NIC types 4 and 5, and a handle of 0 there
        // means no companion.
        const bool offload = r.info.nic_type == 4 || r.info.nic_type == 5;
        out.push_back({PnpOf(h), h, r.info.nic_type, offload && r.iscsi_handle ? PnpOf(r.iscsi_handle) : "",
                       offload && r.fcoe_handle ? PnpOf(r.fcoe_handle) : ""});
    }
    // Drops the calls made above from the log, so that LoggedHandles later sees what the test
    // itself caused. Anything logged earlier is lost too.
    hxsim_log_clear();
    return out;
}

// Plain text search, not XML parsing: a tag with attributes or written as "<x/>" is not found. The
// search resumes one character on, so nested elements of the same name are found too, each cut at
// the nearest close: "<a><a>1</a></a>" gives "<a>1" and then "1".
inline std::vector<std::string> Elements(const std::string& doc, const std::string& tag) {
    std::vector<std::string> out;
    const std::string open = "<" + tag + ">", close = "</" + tag + ">";
    for (size_t at = doc.find(open); at != std::string::npos; at = doc.find(open, at + 1)) {
        const size_t end = doc.find(close, at);
        if (end == std::string::npos) break;
        out.push_back(doc.substr(at + open.size(), end - at - open.size()));
    }
    return out;
}

inline std::vector<std::string> Decoded(const std::vector<std::string>& values) {
    std::vector<std::string> out;
    for (const auto& v : values) out.push_back(Decode(v));
    return out;
}

// The body goes in as it is, without escaping, so it can hold markup and callers must escape text
// themselves.
inline std::string Doc(const std::string& root, const std::string& body) {
    return "<?xml version=\"1.0\"?><" + root + ">" + body + "</" + root + ">";
}

inline std::string PnpElement(const std::string& pnp) { return "<PhyPnpId>" + Base64(pnp) + "</PhyPnpId>"; }

// Handles of the calls of one name in the library's log.
inline std::vector<std::uint32_t> LoggedHandles(const char* call) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t i = 0; i < hxsim_log_count(); ++i) {
        char name[64];
        std::uint32_t handle = 0, result = 0;
        hxsim_log_entry(i, name, sizeof name, &handle, &result);
        // Entries stay in log order and repeated calls are kept, so tests can check both sequence
        // and number.
        if (std::string(name) == call) out.push_back(handle);
    }
    return out;
}

// The element between the first "<tag>" and its close, "" when there is none.
inline std::string First(const std::string& doc, const std::string& tag) {
    // An element that is present but empty also gives "".
    const auto all = Elements(doc, tag);
    return all.empty() ? "" : all.front();
}

// The first element `tag` of the document with its own tags.
inline std::string Whole(const std::string& doc, const std::string& tag) {
    const size_t at = doc.find("<" + tag + ">");
    const std::string close = "</" + tag + ">";
    const size_t end = doc.find(close, at);
    if (at == std::string::npos || end == std::string::npos) return "";
    return doc.substr(at, end + close.size() - at);
}

// Overlapping matches count separately: "aa" occurs twice in "aaa".
inline std::size_t Count(const std::string& doc, const std::string& text) {
    std::size_t n = 0;
    for (size_t at = doc.find(text); at != std::string::npos; at = doc.find(text, at + 1)) ++n;
    return n;
}

// The port lock of the function, held by the test as another request would.
class HeldPortLock {
public:
    // holder: the name the hold goes by (kSelfTestHolder, say), or none.
    explicit HeldPortLock(const std::string& pnp, const char* holder = nullptr) {
        auto host = GetHxHost();
        VyxAutoRefCountObjPtr<HxPhysicalAdapter> adapter;
        VyxAutoRefCountObjPtr<HxPhysicalPort> port;
        // The order protects each step: the host is used after the null check, and the adapter
        // after its lookup succeeded. On failure the test is marked failed and no lock is held, so
        // Release has nothing to do.
        if (host.IsNull() || host->GetPhyAdapter(pnp.c_str(), adapter) != 0 ||
            adapter->GetPhyPort(pnp.c_str(), port) != 0) {
            ADD_FAILURE() << "no port for " << pnp;
            return;
        }
        lock_ = std::make_unique<VyxAutoDataObjLock>(port->GetId(), 0, holder);
        EXPECT_TRUE(lock_->IsSuccessful());
    }
    // Ends the hold before the object goes out of scope; calling it again does nothing.
    void Release() { lock_.reset(); }

private:
    std::unique_ptr<VyxAutoDataObjLock> lock_;
};

class RequestsTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        functions_ = PhysicalFunctions();
        // A fatal failure in SetUp makes gtest skip the test body, so OfType can rely on a first
        // element.
        ASSERT_FALSE(functions_.empty());
    }
    // Gives the first function of that type. When there is none, the test is marked failed but
    // carries on with the first function of another type, because a reference has to be returned.
    // The reference points into functions_, so that list must not change while it is in use.
    const Function& OfType(std::uint32_t nicType) {
        for (const auto& f : functions_) {
            if (f.nicType == nicType) return f;
        }
        ADD_FAILURE() << "no function of NIC type " << nicType;
        return functions_.front();
    }
    std::vector<Function> functions_;
};

}  // namespace sapitest
