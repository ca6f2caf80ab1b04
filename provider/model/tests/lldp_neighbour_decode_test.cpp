// The readable LLDP neighbour of a simulated host reaches the model as TLV words that the model's
// decoder reads back to the same neighbour.
#include <string>

#include "provider/model/parsers/lldp_tlv.h"
#include "platform/hxapi/tests/sim_fixture.h"

namespace hxtest {
namespace {

using LldpNeighbourTest = SimTest;

TEST_F(LldpNeighbourTest, ReadableNeighbourDecodesBackThroughTheLibrary) {
  const std::string longName(255, 'n');
  const struct {
    std::string attributes;
    std::string chassis, port;  // as the product's decoder shows them
  } cases[] = {
      {R"(chassisIdSubtype="macAddress" chassisId="02:a7:d1:c2:8a:00" portIdSubtype="interfaceName" portId="Te1/0/17")",
       "02-A7-D1-C2-8A-00", "Te1/0/17"},
      {R"(chassisIdSubtype="networkAddress" chassisId="192.0.2.7" portIdSubtype="networkAddress" portId="2001:db8::1")",
       "192.0.2.7", "2001:db8::1"},
      {R"(chassisIdSubtype="local" chassisId="switch-a" portIdSubtype="macAddress" portId="02-A7-C3-00-00-09")",
       "switch-a", "02-A7-C3-00-00-09"},
      {R"(chassisIdSubtype="chassisComponent" chassisId="rack 4" portIdSubtype="agentCircuitId" portId="c1")",
       "rack 4", "c1"},
      // Numbered subtypes build odd TLVs: 0 is reserved, so the product shows nothing.
      {R"(chassisIdSubtype="0" chassisId="x" portIdSubtype="5" portId="eth9")", "", "eth9"},
      // The longest ID fills the TLV words but for two bytes.
      {(R"(chassisIdSubtype="interfaceAlias" chassisId=")" + longName + R"(" portIdSubtype="local" portId="p")"),
       longName, "p"},
      // Raw words stay possible for malformed TLVs: a Port ID TLV where the Chassis ID belongs.
      {R"(remote_chassis_id="0x04030565,0x30000000" portIdSubtype="interfaceAlias" portId="uplink")", "", "uplink"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attributes);
    UseXml(R"(<host><adapter nicType="5"><port link="up" speed="10000"><lldp )" + c.attributes +
           R"(/><function mac="02:00:00:00:00:01"/></port></adapter></host>)");
    HX_LLDP_PARAMS l{};
    l.version = HX_LLDP_PARAMS_VERSION;
    ASSERT_EQ(HxapiGetLldpParams(0x1010, &l), HXAPI_SUCCESS);
    EXPECT_EQ(hxmodel::DecodeLldpIdWords(l.remote_chassis_id, hxmodel::kLldpChassisIdType), c.chassis);
    EXPECT_EQ(hxmodel::DecodeLldpIdWords(l.remote_port_id, hxmodel::kLldpPortIdType), c.port);
  }
}

}  // namespace
}  // namespace hxtest
