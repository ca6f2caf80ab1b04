// Shared fixture of the request tests: a private sysroot and simulator state, the default
// simulated host, the data container (which builds the host and the PnP-id map) and a way to
// call ServiceAPI through the in-process broker as the CIM server would.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "provider/serviceapi/framework/api_service.h"
#include "platform/cmpi/broker/cmpi_broker.h"
#include "provider/core/data_container.h"
#include "hxapi_sim.h"

namespace sapitest {

// How an output argument came back.
enum class Arg { Absent, Null, Value };

struct Outcome {
    std::uint32_t ret = ~0u;
    Arg retValKind = Arg::Absent;
    std::uint32_t retVal = 0;
    Arg responseKind = Arg::Absent;
    std::string response;
    Arg jobKind = Arg::Absent;
    std::string jobId;
    CMPIrc status = CMPI_RC_OK;
};

// What goes in as "Number": absent, or a value of a given CMPI type.
struct NumberArg {
    std::uint32_t value;
    CMPIType type = CMPI_uint16;
};

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    Outcome Call(std::optional<NumberArg> number, const char* document, const std::string& principal = "root",
                 const char* method = "ServiceAPI");
    Outcome Call(std::uint16_t number, const char* document = nullptr) { return Call(NumberArg{number}, document); }

    // A job as a client reads it once it has left states 2 and 4.
    struct JobView {
        std::uint16_t state = 0, errorCode = 0;
        std::string status;
    };
    JobView FinishedJob(const std::string& id);

    std::filesystem::path root_;
    cmpibroker::CallScope scope_;
};

// A PnP id as a request document carries it.
std::string Base64(const std::string& text);
std::string Decode(const std::string& base64);

}  // namespace sapitest
