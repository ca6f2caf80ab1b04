#pragma once
// The rows of the type table: every setting a client gives the provider's classes, a property
// through ModifyInstance or an IN parameter of a method, is read as its class declares it
// (provider/classes/*.xml). `declared_types_test.cpp` sends each row through the real server in
// other CIM types; `declared_roads_walk_test.cpp` sends every declared road values outside its domain.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/cim_xml_post.h"

namespace declared_rows {

inline const std::string kLocalNs =
    "<LOCALNAMESPACEPATH><NAMESPACE NAME=\"root\"/><NAMESPACE NAME=\"zezudevar\"/></LOCALNAMESPACEPATH>";

struct Row {
  const char* cls;
  const char* method;  // null: a property, given through ModifyInstance
  const char* name;
  // A value the setting takes, sent as every other integer type (or as a string for a string
  // setting); null when the row is held only to its refusal (a value its type cannot hold).
  const char* fits;
  // The other parameters of a method call the value is read in, as PARAMVALUE elements
  // ("typed<" in them is made unique per call: "typed1<", "typed2<", ...).
  const char* with = "";
  // The method's answer when the value is sent with its declared type.
  const char* answers = "0";
};

// clang-format off
inline const Row kRows[] = {
  // The management firmware's settings (the controller's records, read back by GetInstance).
  {"QARN_OOBManagementRMCPSetting", nullptr, "Port", "100"},  // as every integer type, a uint8 too
  {"QARN_OOBManagementRMCPSetting", nullptr, "Enabled", nullptr},
  {"QARN_OOBManagementRMCPSetting", nullptr, "PingOnly", nullptr},
  {"QARN_OOBManagementSecureRMCPSetting", nullptr, "Port", "700"},
  {"QARN_OOBManagementSecureRMCPSetting", nullptr, "Enabled", nullptr},
  {"QARN_OOBManagementSecureRMCPSetting", nullptr, "SessionTimeout", "90"},
  {"QARN_OOBManagementSecureRMCPSetting", nullptr, "AdministratorRights", "7"},
  {"QARN_OOBManagementSecureRMCPSetting", nullptr, "OperatorRights", "3"},
  {"QARN_OOBManagementSecureRMCPSetting", nullptr, "IntegrityKey", nullptr},
  {"QARN_OOBManagementSecureRMCPSetting", nullptr, "AdministratorKey", nullptr},
  {"QARN_OOBManagementSecureRMCPSetting", nullptr, "OperatorKey", nullptr},
  {"QARN_OOBManagementHTTPSetting", nullptr, "Port", "8080"},
  {"QARN_OOBManagementHTTPSetting", nullptr, "Enabled", nullptr},
  {"QARN_OOBManagementHTTPSetting", nullptr, "WSIdentifyOnly", nullptr},
  {"QARN_OOBManagementHTTPSetting", nullptr, "Realm", nullptr},
  {"QARN_OOBManagementHTTPSSetting", nullptr, "Port", "8443"},
  {"QARN_OOBManagementHTTPSSetting", nullptr, "Enabled", nullptr},
  {"QARN_OOBManagementHTTPSSetting", nullptr, "BasicAuthenticationEnabled", nullptr},
  {"QARN_OOBManagementHTTPSSetting", nullptr, "Realm", nullptr},
  {"QARN_OOBManagementWebServerSetting", nullptr, "SessionTimeout", "45"},
  {"QARN_OOBManagementWebServerSetting", nullptr, "BrowserInterfaceEnabled", nullptr},
  {"CIM_OOBAlertService", nullptr, "RetryInterval", "40"},
  {"CIM_OOBAlertService", nullptr, "EnablePresenceHeartbeats", nullptr},
  // Method parameters.
  {"QARN_iSCSIConfigurationService", "AddStaticTarget", "Socket", "3260",
   "<PARAMVALUE NAME=\"TargetName\" PARAMTYPE=\"string\"><VALUE>iqn.2001-05.com.example:typed</VALUE></PARAMVALUE>"
   "<PARAMVALUE NAME=\"TargetAlias\" PARAMTYPE=\"string\"><VALUE></VALUE></PARAMVALUE>"
   "<PARAMVALUE NAME=\"Address\" PARAMTYPE=\"string\"><VALUE>192.168.50.77</VALUE></PARAMVALUE>"},
  {"QARN_iSCSIConfigurationService", "AddDiscoveryPortalGroup", "PortNumber", nullptr},
  {"QARN_iSCSIConfigurationService", "LoginTarget", "AuthType", nullptr},
  {"QARN_iSCSIConfigurationService", "LoginTarget", "UseHeaderDigest", nullptr},
  {"QARN_iSCSIConfigurationService", "LoginTarget", "UseDataDigest", nullptr},
  {"QARN_iSCSIConfigurationService", "LoginTarget", "EnableMPIO", nullptr},
  {"QARN_iSCSIConfigurationService", "LoginTarget", "Persist", nullptr},
  {"QARN_iSCSIConfigurationService", "SetCHAPSharedSecret", "Length", nullptr},
  {"QARN_iSCSIConfigurationService", "SetCHAPSharedSecret", "Data", nullptr},
  {"QARN_iSCSIConfigurationService", "SetGeneralConfiguration", "Options", nullptr},
  {"QARN_iSCSIConfigurationService", "PingIPAddress", "RequestCount", nullptr},
  {"QARN_iSCSIConfigurationService", "PingIPAddress", "RequestSize", nullptr},
  {"QARN_iSCSIConfigurationService", "PingIPAddress", "Timeout", nullptr},
  {"QARN_APIService", "ServiceAPI", "Number", "1",
   "<PARAMVALUE NAME=\"RequestXML\" PARAMTYPE=\"string\"><VALUE>&lt;?xml version=\"1.0\"?&gt;&lt;x/&gt;</VALUE></PARAMVALUE>"},
  {"CIM_HelpService", "GetHelp", "Format", "0",
   "<PARAMVALUE NAME=\"RequestedDelivery\" PARAMTYPE=\"uint16\"><VALUE>2</VALUE></PARAMVALUE>"},
  {"CIM_HelpService", "GetHelp", "RequestedDelivery", "2",
   "<PARAMVALUE NAME=\"Format\" PARAMTYPE=\"uint16\"><VALUE>1</VALUE></PARAMVALUE>"},
  {"CIM_OpaqueManagementDataService", "Create", "MaxSize", nullptr},
  {"CIM_OpaqueManagementDataService", "Read", "Offset", nullptr},
  {"CIM_OpaqueManagementDataService", "Read", "Length", nullptr},
  {"CIM_OpaqueManagementDataService", "Write", "Offset", nullptr},
  {"CIM_OpaqueManagementDataService", "Write", "Length", nullptr},
  {"CIM_OpaqueManagementDataService", "Write", "Truncate", nullptr},
  {"CIM_OpaqueManagementDataService", "Write", "Data", nullptr},
  {"CIM_OpaqueManagementDataService", "AssignAccess", "Activities", nullptr},
  {"CIM_SoftwareInstallationService", "InstallFromURI", "InstallOptions", nullptr},
  {"QARN_DriverParamCfgService", "ModifyDriverSettings", "Options", nullptr},
  {"QARN_FCConfigurationService", "CreateVirtualPort", "WWNN", nullptr},
  {"QARN_FCConfigurationService", "CreateVirtualPort", "WWPN", nullptr},
  {"QARN_FCConfigurationService", "CreateVirtualPort", "VirtualName", nullptr},
  {"QARN_FCConfigurationService", "CreateVirtualPort", "Tag", nullptr},
  {"QARN_FCConfigurationService", "SetGeneralConfiguration", "Options", nullptr},
  {"QARN_PhysicalPortConfigurationService", "SetLLDPConfig", "Options", nullptr},
  {"QARN_PhysicalPortConfigurationService", "SetDCBXConfig", "Options", nullptr},
  {"CIM_Account", "RequestStateChange", "RequestedState", nullptr},
  {"CIM_ConcreteJob", "RequestStateChange", "RequestedState", nullptr},
  {"QARN_OOBManagementService", "RequestStateChange", "RequestedState", nullptr},
  // Settings held to their refusal here; their domains are tabled in their own tests.
  {"CIM_OOBAlertService", nullptr, "DestinationAddress", nullptr},
  {"CIM_SNMPTrapTarget", nullptr, "AccessInfo", nullptr},
  {"CIM_SNMPTrapTarget", nullptr, "CommunityString", nullptr},
  {"QARN_FCoEBootSettingData", nullptr, "FIPVLANDiscovery", nullptr},
  {"QARN_FCoEBootSettingData", nullptr, "TargetAsFirstHDD", nullptr},
  {"QARN_FCoEBootSettingData", nullptr, "HBAMode", nullptr},
  {"QARN_FCoEBootSettingData", nullptr, "BootToFCoETarget", nullptr},
  {"QARN_FCoEBootSettingData", nullptr, "LinkUpDelay", nullptr},
  {"QARN_FCoEBootSettingData", nullptr, "LUNBusyRetryCount", nullptr},
  {"QARN_FCoEBootSettingData", nullptr, "FabricDiscoveryTimeout", nullptr},
  {"QARN_FCoEBootSettingData", nullptr, "AuthenticationMode", nullptr},
  {"QARN_FCoEBootSettingData", nullptr, "ChapID", nullptr},
  {"QARN_FCoEBootSettingData", nullptr, "ChapSecret", nullptr},
  {"QARN_FCoEBootSettingData", nullptr, "ReversedChapID", nullptr},
  {"QARN_FCoEBootSettingData", nullptr, "ReversedChapSecret", nullptr},
  {"QARN_FCoEBootSettingData", nullptr, "FIPPriority", nullptr},
  {"QARN_FCoEBootSettingData", nullptr, "FIPVLAN", nullptr},
  {"QARN_FCoEBootSettingData", nullptr, "WWNN", nullptr},
  {"QARN_FCoEBootSettingData", nullptr, "WWPN", nullptr},
  {"QARN_FCoEBootSettingData", nullptr, "SymbolicPortName", nullptr},
  {"QARN_FCoEBootSettingData", nullptr, "SecondaryDevice", nullptr},  // its domain: failover_device_test.cpp
  {"QARN_FCoEBootSourceSetting", nullptr, "Enabled", nullptr},
  {"QARN_FCoEBootSourceSetting", nullptr, "WWPN", nullptr},
  {"QARN_FCoEBootSourceSetting", nullptr, "LUN", nullptr},
  // The boot agent's settings: each number as every integer type within the agent's range (its
  // bounds are tabled with the parameter request's in SettingDomains).
  {"QARN_XRBBootSourceSetting", nullptr, "BootProtocol", "2"},
  {"QARN_XRBBootSourceSetting", nullptr, "BootStrapType", "1"},
  {"QARN_XRBBootSourceSetting", nullptr, "BannerTimeout", "9"},
  {"QARN_XRBBootSourceSetting", nullptr, "HotKey", "1"},
  {"QARN_XRBBootSourceSetting", nullptr, "LinkSpeed", "3"},
  {"QARN_XRBBootSourceSetting", nullptr, "VLANID", "12"},
  {"QARN_XRBBootSourceSetting", nullptr, "BootRetryCount", "7"},
  {"QARN_XRBBootSourceSetting", nullptr, "OptionROM", nullptr},
  {"QARN_XRBBootSourceSetting", nullptr, "BannerEnabled", nullptr},
  {"QARN_XRBBootSourceSetting", nullptr, "PrebootWakeOnLAN", nullptr},
  {"QARN_XRBBootSourceSetting", nullptr, "VLANMode", nullptr},
  {"QARN_OOBManagement8021xSetting", nullptr, "Enabled", nullptr},
  {"QARN_OOBManagement8021xSetting", nullptr, "EAP_MD5Enabled", nullptr},
  {"QARN_OOBManagement8021xSetting", nullptr, "EAP_TLSEnabled", nullptr},
  {"QARN_OOBManagement8021xSetting", nullptr, "EAP_TTLSEnabled", nullptr},
  {"QARN_OOBManagement8021xSetting", nullptr, "EAP_MSCHAPv2Enabled", nullptr},
  {"QARN_OOBManagement8021xSetting", nullptr, "PEAPEnabled", nullptr},
  {"QARN_OOBManagement8021xSetting", nullptr, "VerifyServerCertificate", nullptr},
  {"QARN_OOBManagement8021xSetting", nullptr, "Identity", nullptr},
  {"QARN_OOBManagement8021xSetting", nullptr, "UserName", nullptr},
  {"QARN_OOBManagement8021xSetting", nullptr, "Password", nullptr},
  {"QARN_OOBManagement8021xSetting", nullptr, "TrustedCACertificate", nullptr},
  {"QARN_OOBManagementADSetting", nullptr, "Enabled", nullptr},
  {"QARN_OOBManagementADSetting", nullptr, "Password", nullptr},
  {"QARN_OOBManagementHTTPSClientSetting", nullptr, "TrustedCACertificate", nullptr},
  {"QARN_OOBManagementHTTPSSetting", nullptr, "TrustedCACertificate", nullptr},
  {"QARN_OOBManagementHTTPSSetting", nullptr, "ServerCertificate", nullptr},
  {"QARN_OOBManagementHTTPSSetting", nullptr, "ServerPrivateKey", nullptr},
  {"QARN_iSCSIBootSettingData", nullptr, "ChapAuthentication", nullptr},
  {"QARN_iSCSIBootSettingData", nullptr, "UseDHCPForInitiator", nullptr},
  {"QARN_iSCSIBootSettingData", nullptr, "UseDHCPForTargetInfo", nullptr},
  {"QARN_iSCSIBootSettingData", nullptr, "BootToIscsiTarget", nullptr},
  {"QARN_iSCSIBootSettingData", nullptr, "UseTCPTimestamp", nullptr},
  {"QARN_iSCSIBootSettingData", nullptr, "TargetAsFirstHDD", nullptr},
  {"QARN_iSCSIBootSettingData", nullptr, "HBAMode", nullptr},
  {"QARN_iSCSIBootSettingData", nullptr, "DHCPVendorID", nullptr},
  {"QARN_iSCSIBootSettingData", nullptr, "LinkUpDelay", nullptr},
  {"QARN_iSCSIBootSettingData", nullptr, "LUNBusyRetryCount", nullptr},
  {"QARN_iSCSIBootSettingData", nullptr, "IPMode", nullptr},
  {"QARN_iSCSIBootSettingData", nullptr, "IPAddress", nullptr},
  {"QARN_iSCSIBootSettingData", nullptr, "IPSubnetMask", nullptr},
  {"QARN_iSCSIBootSettingData", nullptr, "IPGateway", nullptr},
  {"QARN_iSCSIBootSettingData", nullptr, "IPDNS1", nullptr},
  {"QARN_iSCSIBootSettingData", nullptr, "IPDNS2", nullptr},
  {"QARN_iSCSIBootSettingData", nullptr, "InitiatorName", nullptr},
  {"QARN_iSCSIBootSettingData", nullptr, "ChapID", nullptr},
  {"QARN_iSCSIBootSettingData", nullptr, "ChapSecret", nullptr},
  {"QARN_iSCSIBootSettingData", nullptr, "SecondaryDevice", nullptr},  // its domain: failover_device_test.cpp
  {"QARN_iSCSIBootSettingData", nullptr, "SecondaryUseIndependentTargetPortal", nullptr},
  {"QARN_iSCSIBootSettingData", nullptr, "SecondaryUseIndependentTargetName", nullptr},
  {"QARN_iSCSIBootSourceSetting", nullptr, "Name", nullptr},
  {"QARN_iSCSIBootSourceSetting", nullptr, "Enabled", nullptr},
  {"QARN_iSCSIBootSourceSetting", nullptr, "Address", nullptr},
  {"QARN_iSCSIBootSourceSetting", nullptr, "TCPPort", nullptr},
  {"QARN_iSCSIBootSourceSetting", nullptr, "LUN", nullptr},
  {"QARN_iSCSIBootSourceSetting", nullptr, "ChapID", nullptr},
  {"QARN_iSCSIBootSourceSetting", nullptr, "ChapSecret", nullptr},
  {"CIM_Account", nullptr, "UserID", nullptr},
  {"CIM_Account", nullptr, "UserPassword", nullptr},
  {"CIM_Account", nullptr, "OrganizationName", nullptr},
  {"CIM_Account", nullptr, "EnabledState", nullptr},
  {"CIM_OpaqueManagementData", nullptr, "ElementName", nullptr},
  {"CIM_OpaqueManagementData", nullptr, "DataSize", nullptr},
  {"CIM_OpaqueManagementData", nullptr, "DataFormat", nullptr},
  {"CIM_Role", nullptr, "CommonName", nullptr},
  {"CIM_Role", nullptr, "ElementName", nullptr},
  {"QARN_ADIdentity", nullptr, "SecurityIdentifier", nullptr},
  {"QARN_DiagnosticSetting", nullptr, "ResultPersistence", nullptr},
  {"QARN_DiagnosticSetting", nullptr, "LoopControl", nullptr},
  {"QARN_DiagnosticSetting", nullptr, "LoopControlParameter", nullptr},
  {"QARN_DiagnosticSetting", nullptr, "LogOptions", nullptr},
  {"QARN_DiagnosticSetting", nullptr, "LogStorage", nullptr},
  {"QARN_DiagnosticSetting", nullptr, "AdditionalParameters", nullptr},
  {"QARN_DiagnosticSetting", nullptr, "AdditionalParameterValues", nullptr},
  {"CIM_JobSettingData", nullptr, "DeleteOnCompletion", nullptr},
  // Texts and the rest of the methods' parameters: a value of another kind is refused by name.
  {"CIM_HelpService", "GetHelp", "RequestedDocument", nullptr},
  {"CIM_OpaqueManagementDataService", "Create", "DataFormat", nullptr},
  {"CIM_OpaqueManagementDataService", "Create", "ElementName", nullptr},
  {"CIM_SoftwareInstallationService", "InstallFromURI", "URI", nullptr},
  {"CIM_SoftwareInstallationService", "InstallFromURI", "InstallOptionsValues", nullptr},
  {"QARN_APIService", "ServiceAPI", "RequestXML", nullptr},
  {"QARN_iSCSIConfigurationService", "AddDiscoveryPortalGroup", "TargetAddress", nullptr},
  {"QARN_iSCSIConfigurationService", "AddDiscoveryPortalGroup", "IfaceFileName", nullptr},
  {"QARN_iSCSIConfigurationService", "AddStaticTarget", "TargetName", nullptr},
  {"QARN_iSCSIConfigurationService", "AddStaticTarget", "TargetAlias", nullptr},
  {"QARN_iSCSIConfigurationService", "AddStaticTarget", "Address", nullptr},
  {"QARN_iSCSIConfigurationService", "RemoveStaticTarget", "TargetName", nullptr},
  {"QARN_iSCSIConfigurationService", "LoginTarget", "Username", nullptr},
  {"QARN_iSCSIConfigurationService", "LoginTarget", "Password", nullptr},
  {"QARN_iSCSIConfigurationService", "LoginTarget", "InitiatorUsername", nullptr},
  {"QARN_iSCSIConfigurationService", "LoginTarget", "InitiatorSecret", nullptr},
  {"QARN_iSCSIConfigurationService", "LoginTarget", "ifaceFileName", nullptr},
  {"QARN_iSCSIConfigurationService", "RemovePersistentTarget", "TargetName", nullptr},
  {"QARN_iSCSIConfigurationService", "PingIPAddress", "IpAddress", nullptr},
};
// clang-format on

// A declared property or IN parameter as the class declarations say it.
struct Declaration {
  std::string cls, method, name, type;  // method empty for a property
  bool array = false, writable = false, embedded = false, key = false;
  // The domain beyond the type, as the standard qualifiers declare it (empty where none is).
  std::string embeddedClass;           // the EmbeddedInstance qualifier's class
  std::vector<std::string> valueMap;   // ValueMap entries: numbers, "a..b", "a..", ".."
  std::string minValue, maxValue, maxLen;
  std::string anyValue;                // why the value is held to nothing beyond its type
  std::string form;                    // the form of a text (Form): "IPv4Address", ...
};

// The first INSTANCENAME element of an EnumerateInstanceNames answer, whole (an association's
// holds the INSTANCENAMEs of its ends); empty when it lists none.
inline std::string FirstInstanceName(const std::string& answer) {
  const std::string open = "<INSTANCENAME", close = "</INSTANCENAME>";
  const size_t at = answer.find(open);
  if (at == std::string::npos) return "";
  int depth = 0;
  for (size_t i = at; i < answer.size(); ++i) {
    if (answer.compare(i, open.size(), open) == 0) ++depth;
    if (answer.compare(i, close.size(), close) == 0 && --depth == 0) return answer.substr(at, i + close.size() - at);
  }
  return "";
}

// EnumerateInstanceNames of class `cls` through the server on `socket`, the whole answer.
inline std::string InstanceNamesAnswer(const std::string& socket, const std::string& cls) {
  return qvutest::PostCimXml(socket, "EnumerateInstanceNames", "root%2Fzezudevar",
                             "<IMETHODCALL NAME=\"EnumerateInstanceNames\">" + kLocalNs +
                                 "<IPARAMVALUE NAME=\"ClassName\"><CLASSNAME NAME=\"" + cls +
                                 "\"/></IPARAMVALUE></IMETHODCALL>");
}

// A text as a CIM-XML value carries it (an embedded instance as a string, say).
inline std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text)
    out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : c == '"' ? "&quot;" : std::string(1, c);
  return out;
}

// The first instance name class `cls` lists through the server on `socket`.
inline std::string FirstInstanceOf(const std::string& socket, const std::string& cls) {
  return FirstInstanceName(InstanceNamesAnswer(socket, cls));
}

// GetInstance of the instance name `name` through the server on `socket`, the whole answer.
inline std::string GetInstanceAnswer(const std::string& socket, const std::string& name) {
  return qvutest::PostCimXml(socket, "GetInstance", "root%2Fzezudevar",
                             "<IMETHODCALL NAME=\"GetInstance\">" + kLocalNs + "<IPARAMVALUE NAME=\"InstanceName\">" +
                                 name + "</IPARAMVALUE></IMETHODCALL>");
}

// The value GetInstance shows for the property; "<none>" when it shows none.
inline std::string ShownProperty(const std::string& socket, const std::string& name, const std::string& property) {
  std::smatch m;
  const std::string answer = GetInstanceAnswer(socket, name);
  return std::regex_search(answer, m, std::regex("<PROPERTY NAME=\"" + property + "\"[^>]*><VALUE>([^<]*)</VALUE>"))
             ? std::string(m[1])
             : "<none>";
}

inline std::string Attribute(xmlNode* node, const char* name) {
  xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  std::string out = v ? reinterpret_cast<const char*>(v) : "";
  xmlFree(v);
  return out;
}

// The VALUEs of the array qualifier `name` of the element, in order; none when it has none.
inline std::vector<std::string> ArrayQualifier(xmlNode* element, const char* name) {
  std::vector<std::string> out;
  for (xmlNode* q = element->children; q; q = q->next) {
    if (q->type != XML_ELEMENT_NODE || Attribute(q, "NAME") != name) continue;
    for (xmlNode* a = q->children; a; a = a->next)
      for (xmlNode* v = a->type == XML_ELEMENT_NODE ? a->children : nullptr; v; v = v->next) {
        if (v->type != XML_ELEMENT_NODE) continue;
        xmlChar* text = xmlNodeGetContent(v);
        out.push_back(text ? reinterpret_cast<const char*>(text) : "");
        xmlFree(text);
      }
  }
  return out;
}

// The qualifier `name` of the element: its value's text, "" when the element has none.
inline std::string Qualifier(xmlNode* element, const char* name) {
  for (xmlNode* q = element->children; q; q = q->next) {
    if (q->type != XML_ELEMENT_NODE || Attribute(q, "NAME") != name) continue;
    xmlChar* text = xmlNodeGetContent(q);
    std::string out = text ? reinterpret_cast<const char*>(text) : "";
    xmlFree(text);
    return out.empty() ? "TRUE" : out;
  }
  return "";
}

inline bool Named(xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// Every property and every IN parameter (In TRUE, or neither In nor Out) of every class the
// provider ships a declaration for, read with libxml2 from provider/classes.
inline std::vector<Declaration> ReadDeclarations(const std::filesystem::path& dir) {
  std::vector<Declaration> out;
  std::vector<std::filesystem::path> files;
  for (const auto& f : std::filesystem::directory_iterator(dir))
    if (f.path().extension() == ".xml") files.push_back(f.path());
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    xmlDoc* doc = xmlReadFile(file.c_str(), nullptr, XML_PARSE_NONET);
    if (!doc) continue;
    xmlNode* cls = xmlDocGetRootElement(doc);
    const std::string className = Attribute(cls, "NAME");
    const auto take = [&](xmlNode* e, const std::string& method, const std::string& kind) {
      const std::string element = reinterpret_cast<const char*>(e->name);
      if (element.rfind(kind, 0) != 0) return;
      Declaration d;
      d.cls = className;
      d.method = method;
      d.name = Attribute(e, "NAME");
      d.type = Attribute(e, "TYPE");
      if (d.type.empty()) d.type = "reference";
      d.array = element.find("ARRAY") != std::string::npos;
      d.writable = Qualifier(e, "Write") == "TRUE";
      d.embeddedClass = Qualifier(e, "EmbeddedInstance");
      d.embedded = !d.embeddedClass.empty();
      d.valueMap = ArrayQualifier(e, "ValueMap");
      d.minValue = Qualifier(e, "MinValue");
      d.maxValue = Qualifier(e, "MaxValue");
      d.maxLen = Qualifier(e, "MaxLen");
      d.anyValue = Qualifier(e, "AnyValue");
      d.form = Qualifier(e, "Form");
      d.key = Qualifier(e, "Key") == "TRUE";
      const std::string in = Qualifier(e, "In"), outQ = Qualifier(e, "Out");
      if (!method.empty() && !(in == "TRUE" || (in.empty() && outQ.empty()))) return;
      out.push_back(d);
    };
    for (xmlNode* e = cls->children; e; e = e->next) {
      if (e->type != XML_ELEMENT_NODE) continue;
      if (Named(e, "METHOD")) {
        for (xmlNode* p = e->children; p; p = p->next)
          if (p->type == XML_ELEMENT_NODE) take(p, Attribute(e, "NAME"), "PARAMETER");
      } else {
        take(e, "", "PROPERTY");
      }
    }
    xmlFreeDoc(doc);
  }
  return out;
}

}  // namespace declared_rows
