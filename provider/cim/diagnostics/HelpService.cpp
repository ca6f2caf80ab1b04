// CIM_HelpService: one per test, whose GetHelp answers the test's description. The texts are one
// constant table; nothing writes it while GetHelp reads it.
#include <strings.h>

#include <cstring>

#include "provider/core/support/QarnDebug.h"
#include "provider/cim/diagnostics/diag_common.h"

namespace help_service {
namespace {

// Answers requests for a diagnostic test's description from a table of fixed texts. The
// collection's enumerator makes one service instance for each key from diag::TestKeys, and each
// instance keeps its test's name beside its own prefixed name. A GetHelp call checks the requested
// format and delivery, then looks up the kept test name in the table and returns the text as an
// output parameter.
const char* const kLoopBackText = "This test verifies that the NDIS driver is able to send packets to and receive packets from the adapter.";

// Rows are matched on the whole test name, "QARN:" included, so a name here must equal the key
// from diag::TestKeys; if it differs, the service still exists but finds no text.
const struct {
    const char* test;
    const char* text;
} kHelpTexts[] = {
    {"QARN:TestControlRegisters",
     "This test verifies the read and write capabilities of the network adapter registers by writing various values "
     "to the registers and verifying the results. The adapter driver uses these registers to perform network "
     "functions such as sending and receiving information. A test failure indicates that the adapter may not be "
     "working properly."},
    {"QARN:TestMIIRegisters",
     "This test verifies the read and write capabilities of the registers of the physical layer (PHY). The physical "
     "layer is used to control the electrical signals on the wire and to configure network speeds such as 1000 "
     "Mbit/s."},
    {"QARN:TestEEPROM",
     "This test verifies the content of the electrically erasable programmable read-only memory (EEPROM) by reading "
     "a portion of the EEPROM and computing the checksum. The test fails if the computed checksum is different from "
     "the checksum stored in the EEPROM. An EEPROM image upgrade does not require a code change for this test."},
    {"QARN:TestInternalMemory",
     "This test verifies that the internal memory of the adapter is functioning properly. The test writes patterned "
     "values to the memory and reads back the results. The test fails if an erroneous value is read back. The "
     "adapter cannot function if its internal memory is not functioning properly."},
    {"QARN:TestInterrupt",
     "This test verifies that the Network Device Driver Interface Specification (NDIS) driver is able to receive "
     "interrupts from the adapter."},
    {"QARN:TestLoopBackMAC", kLoopBackText},
    {"QARN:TestLoopBackPhysical", kLoopBackText},
    {"QARN:TestLEDs", "This test causes all of the port LEDs to blink 5 times for the purpose of identifying the adapter."},
};

// The help text of a test; "" for a test without one (the packages).
const char* HelpText(const QarnString& test) {
    for (const auto& row : kHelpTexts)
        if (test == row.test) return row.text;
    return "";
}

class VyxCIMHelpService : public VyxCIMClassInstance {
public:
    // Bases are constructed before members, so msName has no value yet when it is handed to the
    // base; the keys are therefore added in the body. msName is built from the testName argument
    // because msTestName is initialised after it.
    explicit VyxCIMHelpService(const char* testName)
        : VyxCIMClassInstance(msName), msName(diag::Prefixed("QARN:HelpService_", QarnString(testName))), msTestName(testName) {
        AddKey("Name", msName);
        AddKey("CreationClassName", QarnString("CIM_HelpService"));
        AddKey("SystemName", VyxCmpiProviderUtil::CSName());
        AddKey("SystemCreationClassName", QarnString("CIM_ComputerSystem"));
    }

    const char* GetMofClassName() override { return "CIM_HelpService"; }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        diag::SetIfWanted(inst, props, "Caption", "HelpService");
        diag::SetIfWanted(inst, props, "Description", "HelpService");
        diag::SetIfWanted(inst, props, "ElementName", msName);
        // GetHelp returns a document only for delivery 2, so this value and the check there must
        // change together.
        diag::SetIfWanted(inst, props, "DeliveryOptions", std::vector<std::uint16_t>{2});
        diag::SetIfWanted(inst, props, "DocumentsAvailable", std::vector<QarnString>{msTestName});
        diag::SetIfWanted(inst, props, "DocumentDescriptions",
                          std::vector<QarnString>{QarnString("Description of the diagnostic test.")});
        // The same 1 that GetHelp puts in its Format output.
        diag::SetIfWanted(inst, props, "DocumentFormat", std::vector<std::uint16_t>{1});
        diag::SetIfWanted(inst, props, "OtherDocumentFormatDescription", "Text");
        return true;
    }

    // GetHelp: anyone may ask; the document is always this service's own test's text.
    CMPIStatus InvokeMethod(const CMPIContext*, const char* method, const char*, const CMPIResult* result,
                            const CMPIArgs* in, CMPIArgs* out) override {
        // The null check must come first, as strcasecmp needs a valid string. Case is ignored, so
        // "gethelp" is accepted too.
        if (!method || strcasecmp(method, "GetHelp") != 0) return {CMPI_RC_ERR_METHOD_NOT_AVAILABLE, nullptr};
        std::uint16_t format = 0, delivery = 0;
        // Both inputs are required: if either cannot be read, or Format is above 1, the answer is
        // 5 and no output is set. Format 0 and 1 both pass and both get a reply marked 1.
        if (!VyxCmpiProviderUtil::GetMethodParam(in, "Format", format) ||
            !VyxCmpiProviderUtil::GetMethodParam(in, "RequestedDelivery", delivery) || format > 1)
            return diag::ReturnUint32(result, 5);
        // Another delivery still answers 0 but sets no output: Format 1 with RequestedDelivery 3
        // gives 0 and no DocumentInfo, so 0 alone does not tell a caller that a text came back.
        if (delivery != 2) return diag::ReturnUint32(result, 0);
        VyxCmpiProviderUtil::SetMethodParam(out, "Format", std::uint16_t{1});
        // The lookup uses msTestName, since the table has no rows for the service's own name.
        VyxCmpiProviderUtil::SetMethodParam(out, "DocumentInfo", QarnString(HelpText(msTestName)));
        return diag::ReturnUint32(result, 0);
    }

    void PrintMemory(const char* indent) override {
        QarnDebug::Print(1, "%sCIM_HelpService[%s] test[%s]\r\n", indent, msName.c_str(), msTestName.c_str());
        VyxCIMClassInstance::PrintMemory(indent);
    }

private:
    QarnString msName;
    QarnString msTestName;
};

bool EnumerateHelpServices(std::vector<VyxCIMClassInstance*>& out) {
    // The instances are passed on as raw pointers in out; nothing here frees them.
    for (const QarnString& test : diag::TestKeys()) out.push_back(new VyxCIMHelpService(test.c_str()));
    return true;
}

class VyxCIMHelpServices : public diag::DerivedCollection {
public:
    VyxCIMHelpServices() : DerivedCollection("CIM_HelpService", EnumerateHelpServices) {}
};
VYX_REGISTER_COLLECTION(CIM_HelpService, VyxCIMHelpServices);

}  // namespace
}  // namespace help_service
