#pragma once
// A small CIM-XML client for tests that send requests as a standard client writes them (typed or
// untyped values, PropertyLists) to the server's Unix socket: one request per connection, the
// caller being this process's user; the whole answer as text, or "<no connection>".
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace qvutest {

inline std::string PostCimXml(const std::string& socketPath, const std::string& method, const std::string& object,
                              const std::string& body) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (fd >= 0) close(fd);
    return "<no connection>";
  }
  const std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><CIM CIMVERSION=\"2.0\" DTDVERSION=\"2.0\">"
                          "<MESSAGE ID=\"1\" PROTOCOLVERSION=\"1.0\"><SIMPLEREQ>" + body + "</SIMPLEREQ></MESSAGE></CIM>";
  const std::string request = "POST /cimom HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/xml; charset=\"utf-8\"\r\n"
                              "CIMOperation: MethodCall\r\nCIMMethod: " + method + "\r\nCIMObject: " + object +
                              "\r\nConnection: close\r\nContent-Length: " + std::to_string(xml.size()) + "\r\n\r\n" + xml;
  (void)!write(fd, request.data(), request.size());
  std::string answer;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) answer.append(buf, static_cast<size_t>(n));
  close(fd);
  return answer;
}

// ModifyInstance of the instance `id` (its InstanceID) of `cls` in root/zezudevar with the
// PROPERTY elements `properties`, and a PropertyList when `list` is not empty: the whole answer.
inline std::string ModifyInstanceXml(const std::string& socketPath, const std::string& cls, const std::string& id,
                                     const std::string& properties, const std::vector<std::string>& list = {}) {
  std::string propertyList;
  if (!list.empty()) {
    propertyList = "<IPARAMVALUE NAME=\"PropertyList\"><VALUE.ARRAY>";
    for (const std::string& name : list) propertyList += "<VALUE>" + name + "</VALUE>";
    propertyList += "</VALUE.ARRAY></IPARAMVALUE>";
  }
  return PostCimXml(socketPath, "ModifyInstance", "root%2Fzezudevar",
                    "<IMETHODCALL NAME=\"ModifyInstance\"><LOCALNAMESPACEPATH><NAMESPACE NAME=\"root\"/>"
                    "<NAMESPACE NAME=\"zezudevar\"/></LOCALNAMESPACEPATH><IPARAMVALUE NAME=\"ModifiedInstance\">"
                    "<VALUE.NAMEDINSTANCE><INSTANCENAME CLASSNAME=\"" + cls +
                        "\"><KEYBINDING NAME=\"InstanceID\"><KEYVALUE VALUETYPE=\"string\">" + id +
                        "</KEYVALUE></KEYBINDING></INSTANCENAME><INSTANCE CLASSNAME=\"" + cls + "\">" + properties +
                        "</INSTANCE></VALUE.NAMEDINSTANCE></IPARAMVALUE>" + propertyList + "</IMETHODCALL>");
}

// A password as CIM_Account carries it: an octet string, its length (4 more) before its bytes, in
// hexadecimal.
inline std::string OctetText(const std::string& bytes) {
  char head[16];
  std::snprintf(head, sizeof head, "0x%08X", static_cast<unsigned>(bytes.size() + 4));
  std::string text = head;
  for (unsigned char c : bytes) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", c);
    text += pair;
  }
  return text;
}

// A PROPERTY element of a ModifiedInstance.
inline std::string CimProperty(const std::string& name, const std::string& type, const std::string& value) {
  return "<PROPERTY NAME=\"" + name + "\" TYPE=\"" + type + "\"><VALUE>" + value + "</VALUE></PROPERTY>";
}

}  // namespace qvutest
