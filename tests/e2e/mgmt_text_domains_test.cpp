// The management controller's text settings on every road that writes them, through the real
// server on a private host: ModifyInstance of their CIM classes and ServiceAPI request 168 (the
// DASH controller's configuration store, from request 167's answer) on the default host, and the
// trap community through CIM and request 45 (the ASF table, from request 44's answer) on the ASF
// host. A text of its field's length less the terminating zero is written and read back whole on
// another road; one character more is refused naming the setting and its bound (CIM error 4; 2042
// on the requests), never cut, with what the controller keeps byte for byte as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>

#include "platform/cimclient/cim_client.h"
#include "provider/mgmtcfg/hxcfg.h"
#include "src/common/text/base64.h"
#include "tests/e2e/cim_view.h"
#include "tests/e2e/declared_type_rows.h"
#include "tests/e2e/domain_roads.h"
#include "tests/e2e/e2e_harness.h"
#include "tests/support/cim_xml_post.h"

namespace mgmt_text_domains {
namespace {

namespace fs = std::filesystem;

// The controller's function on both hosts, and the default host's configuration store keys.
const std::string kController = "2:0:0:vyx1nd";
constexpr std::uint32_t kKey1 = 0x5A17C3E9, kKey2 = 0x0B6D2F41;

// A text setting and the roads to it: its CIM class and property, and where request 167's answer
// (and so request 168's document) carries it (null: the requests carry it not).
struct TextSetting {
  const char* cls;
  const char* property;
  std::size_t capacity;
  const char* part;     // the record's wrapper in the store documents
  const char* element;  // the field in it
  bool shown;           // GetInstance shows it (a secret it never shows)
  // The text the controller's store keeps, read from its configuration area.
  std::function<std::string(hxcfg_api_t*)> stored;
};

// The text a record's field keeps, read from the configuration area with `get`.
template <class Record, std::size_t N>
std::function<std::string(hxcfg_api_t*)> Kept(int (*get)(hxcfg_api_t*, Record*, std::uint32_t, hxcfg_rec_header_t*),
                                              char (Record::*field)[N]) {
  return [=](hxcfg_api_t* api) {
    Record r{};
    return get(api, &r, sizeof r, nullptr) == 0 ? std::string(r.*field, strnlen(r.*field, N)) : "<none>";
  };
}

const TextSetting kSettings[] = {
    {"QARN_OOBManagementHTTPSetting", "Realm", 100, "MgmtRecord", "http_realm", true,
     Kept(hxcfgGetMgmtRecord, &hxcfg_mgmt_rec_t::http_realm)},
    {"QARN_OOBManagementHTTPSSetting", "Realm", 100, "MgmtRecord", "https_realm", true,
     Kept(hxcfgGetMgmtRecord, &hxcfg_mgmt_rec_t::https_realm)},
    {"CIM_OOBAlertService", "DestinationAddress", 64, "PETRecord", "mgmt_con_addr", true,
     Kept(hxcfgGetPETRecord, &hxcfg_pet_rec_t::mgmt_con_addr)},
    {"CIM_SNMPTrapTarget", "AccessInfo", 64, "PETRecord", "mgmt_con_addr", true,
     Kept(hxcfgGetPETRecord, &hxcfg_pet_rec_t::mgmt_con_addr)},
    {"CIM_SNMPTrapTarget", "CommunityString", 19, "PETRecord", "community_name", false,
     Kept(hxcfgGetPETRecord, &hxcfg_pet_rec_t::community_name)},
    {"QARN_OOBManagement8021xSetting", "Identity", 64, nullptr, nullptr, true,
     Kept(hxcfgGet8021xRecord, &hxcfg_8021x_rec_t::identity)},
    {"QARN_OOBManagement8021xSetting", "UserName", 64, nullptr, nullptr, true,
     Kept(hxcfgGet8021xRecord, &hxcfg_8021x_rec_t::user_name)},
    {"QARN_OOBManagement8021xSetting", "Password", 64, nullptr, nullptr, false,
     Kept(hxcfgGet8021xRecord, &hxcfg_8021x_rec_t::password)},
    {"QARN_OOBManagementADSetting", "Password", 253, nullptr, nullptr, false,
     Kept(hxcfgGetActiveDirectoryRecord, &hxcfg_ad_rec_t::password)},
    // The first account of the store, the first the class lists.
    {"CIM_Account", "UserID", 16, "AccountRecord_OUTPUT", "user_id", true,
     [](hxcfg_api_t* api) {
       hxcfg_account_rec_t r{};
       return hxcfgGetAccountRecord(api, &r, sizeof r, HXCFG_SEL_ORDINAL | 1, nullptr) == 0
                  ? std::string(r.user_id, strnlen(r.user_id, sizeof r.user_id))
                  : "<none>";
     }},
    {"CIM_Role", "ElementName", 64, nullptr, nullptr, true, nullptr},
    {"CIM_Role", "CommonName", 64, nullptr, nullptr, true, nullptr},
};

class MgmtTextDomains : public ::testing::Test {
 protected:
  void Serve(const char* hostName) {
    host_ = std::make_unique<qvue2e::PrivateHost>(dir_, hostName);
    ASSERT_TRUE(host_->server->ready()) << host_->server->log();
    client_.ConnectLocal(host_->run.cimSocket);
  }

  std::string Post(const std::string& method, const std::string& body) {
    return qvutest::PostCimXml(host_->run.cimSocket, method, "root%2Fzezudevar", body);
  }
  std::string InstanceName(const char* cls) { return declared_rows::FirstInstanceOf(host_->run.cimSocket, cls); }
  std::string Shown(const std::string& name, const std::string& property) {
    return declared_rows::ShownProperty(host_->run.cimSocket, name, property);
  }
  // ModifyInstance of the class's first instance carrying the one string property.
  std::string Modify(const char* cls, const char* property, const std::string& value) {
    const std::string name = InstanceName(cls);
    EXPECT_FALSE(name.empty()) << cls << " lists no instance";
    return Post("ModifyInstance", "<IMETHODCALL NAME=\"ModifyInstance\">" + declared_rows::kLocalNs +
                                      "<IPARAMVALUE NAME=\"ModifiedInstance\"><VALUE.NAMEDINSTANCE>" + name +
                                      "<INSTANCE CLASSNAME=\"" + cls + "\"><PROPERTY NAME=\"" + property +
                                      "\" TYPE=\"string\"><VALUE>" + value +
                                      "</VALUE></PROPERTY></INSTANCE></VALUE.NAMEDINSTANCE></IPARAMVALUE></IMETHODCALL>");
  }

  std::pair<std::uint64_t, std::string> Request(std::uint16_t number, const std::string& document) {
    return qvue2e::ServiceApiRequest(client_, number, document);
  }
  static std::string Doc(const std::string& root, const std::string& body) {
    return "<?xml version=\"1.0\"?><" + root + ">" + body + "</" + root + ">";
  }
  static std::string Pnp() {
    return "<PhyPnpId>" + qvu::Base64Encode(reinterpret_cast<const unsigned char*>(kController.data()), kController.size()) +
           "</PhyPnpId>";
  }
  // Request 167's answer.
  std::string Store() {
    const auto read = Request(167, Doc("GetMgmtApiObj_INPUT", Pnp()));
    EXPECT_EQ(read.first, 0u) << read.second;
    return read.second;
  }
  // Request 168 of request 167's answer with `element` of `part` holding `value`.
  std::uint64_t SetStore(const char* part, const char* element, const std::string& value) {
    std::string doc = Store();
    const std::size_t body = doc.find("<MgmtConfig>");
    EXPECT_NE(body, std::string::npos) << doc;
    const std::size_t end = doc.rfind("</");
    doc = Doc("SetMgmtApiObj_INPUT", Pnp() + doc.substr(body, end - body));
    const std::string edited = qvue2e::WithElementContent(doc, part, element, value);
    EXPECT_NE(edited, doc) << part << "/" << element;
    return Request(168, edited).first;
  }
  // The element of the first `part` of request 167's answer.
  std::string StoreField(const char* part, const char* element) {
    const std::string doc = Store();
    const std::string record = doc.substr(doc.find(std::string("<") + part + ">"));
    std::smatch m;
    return std::regex_search(record, m, std::regex(std::string("<") + element + ">([^<]*)</" + element + ">"))
               ? std::string(m[1])
               : "<none>";
  }

  // What the simulated controller keeps of the host (its configuration area and tables), file
  // by file: equal answers mean that nothing was written.
  std::map<std::string, std::string> Kept() const {
    std::map<std::string, std::string> files;
    const fs::path state = host_->root / "var/lib/hxsim";
    if (!fs::exists(state)) return files;
    for (const auto& f : fs::recursive_directory_iterator(state))
      if (f.is_regular_file()) files[f.path().string()] = qvue2e::ReadAll(f.path());
    return files;
  }
  // What `read` reads of the default host's configuration area.
  std::string FromStore(const std::function<std::string(hxcfg_api_t*)>& read) const {
    fs::path image = host_->root / "var/lib/hxsim/images/kv1.mgmtcfg";
    if (!fs::exists(image)) image = fs::path(QVU_SOURCE_DIR) / "sim/hosts/default/images/kv1.mgmtcfg";
    std::string bytes = qvue2e::ReadAll(image);
    hxcfg_api_t api{};
    hxcfgInit(&api, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    hxcfgSetCryptKeys(&api, kKey1, kKey2);
    return read(&api);
  }
  // The text `setting` keeps in the default host's configuration area.
  std::string StoredText(const TextSetting& setting) const { return FromStore(setting.stored); }

  qvue2e::WorkDir dir_;
  std::unique_ptr<qvue2e::PrivateHost> host_;
  cimclient::Client client_;
};

// CIM holds a text to the MaxLen its class declares (the field's width) before the class sees it.
std::string Refusal(const char* property, std::size_t capacity, std::size_t given) {
  return "<ERROR CODE=\"4\" DESCRIPTION=\"" + std::string(property) + ": the property is a string, of at most " +
         std::to_string(capacity) + " bytes; the value given (" + std::to_string(given) + " bytes) is outside it\"";
}

// Each text of the DASH controller through CIM and, where it carries it, request 168: the
// field's length taken whole and read back on the other roads, one more refused with nothing
// written (the refusal telling the length, never the text).
[[maybe_unused]] const bool kDrivesEveryText =
    qvue2e::DrivesRequests("MgmtTextDomains.EveryTextTakesItsFieldAndIsRefusedBeyondItOnEveryRoad", {168});
TEST_F(MgmtTextDomains, EveryTextTakesItsFieldAndIsRefusedBeyondItOnEveryRoad) {
  Serve("default");
  for (const TextSetting& s : kSettings) {
    SCOPED_TRACE(std::string(s.cls) + "." + s.property);
    const std::string over(s.capacity + 1, 'o');
    const auto before = Kept();
    const std::string refused = Modify(s.cls, s.property, over);
    EXPECT_NE(refused.find(Refusal(s.property, s.capacity, s.capacity + 1)), std::string::npos) << refused;
    EXPECT_EQ(refused.find(over.substr(0, 8)), std::string::npos) << "the refusal shows the text";
    if (s.element) {
      EXPECT_EQ(SetStore(s.part, s.element, over), 2042u);
    }
    EXPECT_TRUE(Kept() == before) << "a refused text was written";

    const std::string whole(s.capacity, 'c');
    const std::string taken = Modify(s.cls, s.property, whole);
    EXPECT_EQ(taken.find("<ERROR"), std::string::npos) << taken;
    if (s.shown) {
      EXPECT_EQ(Shown(InstanceName(s.cls), s.property), whole);
    }
    if (s.stored) {
      EXPECT_EQ(StoredText(s), whole);
    }
    if (s.element) {
      EXPECT_EQ(StoreField(s.part, s.element), whole);
    }

    if (!s.element) continue;
    const std::string byRequest(s.capacity, 's');
    EXPECT_EQ(SetStore(s.part, s.element, byRequest), 0u);
    if (s.shown) {
      EXPECT_EQ(Shown(InstanceName(s.cls), s.property), byRequest);
    }
    EXPECT_EQ(StoredText(s), byRequest);
  }
}

// The certificates and key the DASH controller keeps as records of their own (uint8 arrays on
// CIM; no ServiceAPI request carries them): 3,072 bytes are taken and stored byte for byte, one
// more refused naming the property and its bound (CIM error 4, never the bytes), nothing written.
struct ByteSetting {
  const char* cls;
  const char* property;
  int record;  // the record type that keeps it
};
const ByteSetting kByteSettings[] = {
    {"QARN_OOBManagementHTTPSSetting", "TrustedCACertificate", HXCFG_TYPE_HTTPS_TRUSTED_CA},
    {"QARN_OOBManagementHTTPSSetting", "ServerCertificate", HXCFG_TYPE_HTTPS_SERVER_CERT},
    {"QARN_OOBManagementHTTPSSetting", "ServerPrivateKey", HXCFG_TYPE_HTTPS_PRIVATE_KEY},
    {"QARN_OOBManagementHTTPSClientSetting", "TrustedCACertificate", HXCFG_TYPE_HTTPS_CLIENT_CA},
    {"QARN_OOBManagement8021xSetting", "TrustedCACertificate", HXCFG_TYPE_8021X_CA},
};

TEST_F(MgmtTextDomains, EveryCertificateTakesItsRecordAndIsRefusedBeyondIt) {
  constexpr std::size_t kCapacity = 3072;
  const auto modify = [&](const ByteSetting& s, std::size_t length, char byte) {
    std::string values;
    for (std::size_t i = 0; i < length; ++i) values += "<VALUE>" + std::to_string(static_cast<int>(byte)) + "</VALUE>";
    return Post("ModifyInstance", "<IMETHODCALL NAME=\"ModifyInstance\">" + declared_rows::kLocalNs +
                                      "<IPARAMVALUE NAME=\"ModifiedInstance\"><VALUE.NAMEDINSTANCE>" + InstanceName(s.cls) +
                                      "<INSTANCE CLASSNAME=\"" + s.cls + "\"><PROPERTY.ARRAY NAME=\"" + s.property +
                                      "\" TYPE=\"uint8\"><VALUE.ARRAY>" + values +
                                      "</VALUE.ARRAY></PROPERTY.ARRAY></INSTANCE></VALUE.NAMEDINSTANCE></IPARAMVALUE>"
                                      "</IMETHODCALL>");
  };
  const auto stored = [&](const ByteSetting& s) {
    return FromStore([&](hxcfg_api_t* api) {
      std::string data(2 * kCapacity, '\0');
      const int n = hxcfgGetRecordData(api, static_cast<std::uint8_t>(s.record), -1, data.data(),
                                       static_cast<std::uint32_t>(data.size()), nullptr, nullptr);
      return n > 0 ? data.substr(0, static_cast<std::size_t>(n)) : std::string("<none>");
    });
  };
  for (const ByteSetting& s : kByteSettings) {
    SCOPED_TRACE(std::string(s.cls) + "." + s.property);
    // A host of its own for each: the store has no room for all of them at their full size.
    const qvue2e::WorkDir dir;
    host_ = std::make_unique<qvue2e::PrivateHost>(dir, "default");
    ASSERT_TRUE(host_->server->ready()) << host_->server->log();
    const auto before = Kept();
    const std::string refused = modify(s, kCapacity + 1, 'o');
    EXPECT_NE(refused.find("<ERROR CODE=\"4\" DESCRIPTION=\"" + std::string(s.property) +
                           ": the controller holds at most 3072 bytes, the value has 3073\""),
              std::string::npos)
        << refused.substr(0, 2000);
    EXPECT_EQ(refused.find("<VALUE>111</VALUE>"), std::string::npos) << "the refusal shows the bytes";
    EXPECT_TRUE(Kept() == before) << "a refused certificate was written";

    const std::string taken = modify(s, kCapacity, 'c');
    EXPECT_EQ(taken.find("<ERROR"), std::string::npos) << taken.substr(0, 2000);
    EXPECT_EQ(stored(s), std::string(kCapacity, 'c'));
    host_.reset();
  }
}

// The ASF controller keeps its trap community in its table: CIM and request 45 take 19
// characters and refuse 20 (which would leave the field without its zero) or more, the table as
// it was.
[[maybe_unused]] const bool kDrivesAsfCommunity =
    qvue2e::DrivesRequests("MgmtTextDomains.AsfTrapCommunityKeepsItsFieldOnEveryRoad", {45});
TEST_F(MgmtTextDomains, AsfTrapCommunityKeepsItsFieldOnEveryRoad) {
  Serve("asf");
  const auto table = [&] {
    const auto read = Request(44, Doc("HxapiGetASFTable_INPUT", Pnp()));
    EXPECT_EQ(read.first, 0u) << read.second;
    return qvue2e::WholeElement(read.second, "HxAsfTable_OUTPUT");
  };
  const auto setCommunity = [&](const std::string& community) {
    return Request(45, Doc("HxapiSetASFTable_INPUT",
                           Pnp() + qvue2e::WithElementContent(table(), "HxAsfMisc_OUTPUT", "communityName", community)))
        .first;
  };
  const auto community = [&] {
    std::smatch m;
    const std::string t = table();
    return std::regex_search(t, m, std::regex("<communityName>([^<]*)</communityName>")) ? std::string(m[1]) : "<none>";
  };
  ASSERT_NE(table(), "");
  const auto before = Kept();
  for (std::size_t length : {20, 25}) {
    SCOPED_TRACE(length);
    const std::string over(length, 'o');
    EXPECT_NE(Modify("CIM_SNMPTrapTarget", "CommunityString", over).find(Refusal("CommunityString", 19, length)),
              std::string::npos);
    EXPECT_EQ(setCommunity(over), 2042u);
    EXPECT_TRUE(Kept() == before) << "a refused community was written";
  }
  const std::string byCim(19, 'c'), byRequest(19, 'r');
  const std::string taken = Modify("CIM_SNMPTrapTarget", "CommunityString", byCim);
  EXPECT_EQ(taken.find("<ERROR"), std::string::npos) << taken;
  EXPECT_EQ(community(), byCim);
  EXPECT_EQ(setCommunity(byRequest), 0u);
  EXPECT_EQ(community(), byRequest);
}

// A name, realm, community or address is one line on every road that writes it: a line break, a
// tab or another control character is refused through CIM (ModifyInstance, and CreateAccount's
// template) and request 168, naming the property, with nothing written; a password takes them.
// A text with a blank inside is taken.
[[maybe_unused]] const bool kDrivesOneLine = qvue2e::DrivesRequests("MgmtTextDomains.EveryNameIsOneLineOnEveryRoad", {168});
TEST_F(MgmtTextDomains, EveryNameIsOneLineOnEveryRoad) {
  Serve("default");
  const struct {
    const char* xml;  // as a CIM-XML or request document carries it
    const char* what;
  } breaks[] = {{"a&#10;b", "a line break"}, {"a&#9;b", "a tab"}, {"a&#13;b", "a carriage return"}, {"a&#127;b", "a delete"}};
  for (const TextSetting& s : kSettings) {
    if (std::string(s.property) == "Password") continue;
    SCOPED_TRACE(std::string(s.cls) + "." + s.property);
    for (const auto& b : breaks) {
      SCOPED_TRACE(b.what);
      const auto before = Kept();
      const std::string refused = Modify(s.cls, s.property, b.xml);
      EXPECT_NE(refused.find("<ERROR CODE=\"4\" DESCRIPTION=\"" + std::string(s.property) + ": "), std::string::npos)
          << refused;
      if (s.element) {
        EXPECT_EQ(SetStore(s.part, s.element, b.xml), 2042u);
      }
      EXPECT_TRUE(Kept() == before) << "a text of two lines was written";
    }
    const std::string taken = Modify(s.cls, s.property, "a b");
    EXPECT_EQ(taken.find("<ERROR"), std::string::npos) << taken;
    if (s.shown) {
      EXPECT_EQ(Shown(InstanceName(s.cls), s.property), "a b");
    }
  }
  // CreateAccount's template, embedded as a standard client sends it.
  const auto escaped = [](const std::string& text) {
    std::string out;
    for (char c : text) out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : c == '"' ? "&quot;" : std::string(1, c);
    return out;
  };
  const auto create = [&](const std::string& user) {
    const std::string templ =
        "<INSTANCE CLASSNAME=\"CIM_Account\"><PROPERTY NAME=\"UserID\" TYPE=\"string\"><VALUE>" + user +
        "</VALUE></PROPERTY><PROPERTY.ARRAY NAME=\"UserPassword\" TYPE=\"string\"><VALUE.ARRAY><VALUE>" +
        qvutest::OctetText("Secret-user-1") + "</VALUE></VALUE.ARRAY></PROPERTY.ARRAY></INSTANCE>";
    return Post("CreateAccount", "<METHODCALL NAME=\"CreateAccount\"><LOCALINSTANCEPATH>" + declared_rows::kLocalNs +
                                     InstanceName("CIM_AccountManagementService") +
                                     "</LOCALINSTANCEPATH><PARAMVALUE NAME=\"System\" PARAMTYPE=\"reference\">"
                                     "<VALUE.REFERENCE>" + InstanceName("CIM_ComputerSystem") + "</VALUE.REFERENCE></PARAMVALUE>"
                                     "<PARAMVALUE NAME=\"AccountTemplate\" PARAMTYPE=\"string\" EmbeddedObject=\"instance\">"
                                     "<VALUE>" + escaped(templ) + "</VALUE></PARAMVALUE></METHODCALL>");
  };
  for (const auto& b : breaks) {
    SCOPED_TRACE(std::string("CreateAccount with ") + b.what);
    const auto before = Kept();
    const std::string answer = create(b.xml);
    EXPECT_NE(answer.find("<ERROR CODE=\"4\""), std::string::npos) << answer;
    EXPECT_TRUE(Kept() == before) << "an account of two lines was made";
  }
  EXPECT_NE(create("one-line").find("<RETURNVALUE"), std::string::npos);
}

}  // namespace
}  // namespace mgmt_text_domains
