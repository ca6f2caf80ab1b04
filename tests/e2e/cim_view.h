#pragma once
// What the CIM server of a private host shows, for tests that change the host through another
// face and read the views back over the server's socket.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/cimclient/cim_client.h"
#include "platform/cimxml/cim_value_text.h"
#include "platform/cimxml/cim_xml_encode.h"

namespace qvue2e {

inline const std::string kCimNamespace = "root/zezudevar";

// A value as CIM-XML writes it (an embedded instance as its INSTANCE text); array elements joined
// by ","; "NULL" for a null value.
inline std::string CimText(const cim::Value& value) {
  if (value.isNull) return "NULL";
  std::string text;
  for (const cim::Scalar& s : value.elements) {
    if (!text.empty()) text += ",";
    text += s.inst ? cimxml::InstanceText(*s.inst) : s.ref ? "<object>" : cimxml::ScalarText(s);
  }
  return text;
}

// `property` of every instance of `cls`, by the instance's InstanceID (or another key).
inline std::map<std::string, std::string> CimColumn(cimclient::Client& client, const std::string& cls,
                                                    const std::string& property, const std::string& key = "InstanceID") {
  std::map<std::string, std::string> column;
  for (const cim::Instance& inst : client.EnumerateInstances(kCimNamespace, cls)) {
    const cim::Property* id = inst.FindProperty(key);
    const cim::Property* p = inst.FindProperty(property);
    if (id) column[CimText(id->value)] = p ? CimText(p->value) : "missing";
  }
  return column;
}

// `property` of every instance of `cls`, in the server's order.
inline std::vector<std::string> CimValues(cimclient::Client& client, const std::string& cls,
                                          const std::string& property) {
  std::vector<std::string> values;
  for (const cim::Instance& inst : client.EnumerateInstances(kCimNamespace, cls)) {
    const cim::Property* p = inst.FindProperty(property);
    values.push_back(p ? CimText(p->value) : "missing");
  }
  return values;
}

// A reference argument to one instance, named by one key.
inline cim::Value CimReference(const std::string& cls, const std::string& key, const std::string& value) {
  cim::ObjectPath path;
  path.nameSpace = kCimNamespace;
  path.className = cls;
  path.keys.push_back({key, cim::Value::FromString(value)});
  return cim::Value::FromReference(path);
}

// The single instance path of a service class (the configuration services have one each).
inline cim::ObjectPath CimService(cimclient::Client& client, const std::string& cls) {
  const std::vector<cim::ObjectPath> paths = client.EnumerateInstanceNames(kCimNamespace, cls);
  return paths.empty() ? cim::ObjectPath{} : paths.front();
}

// The state a job ends in ("7" completed, "10" exception; the last state read when it has not
// ended after about 30 s), asked for as a client asks, by the job's state; `job` is the Job
// reference a method answered.
inline std::string JobEndState(cimclient::Client& client, const cim::Value& job) {
  if (job.isNull || job.elements.empty() || !job.elements[0].ref || job.elements[0].ref->keys.empty()) return "none";
  const std::string id = CimText(job.elements[0].ref->keys[0].value);
  std::string state;
  for (int tries = 0; tries < 600 && state != "7" && state != "10"; ++tries) {
    state = CimColumn(client, "CIM_ConcreteJob", "JobState")[id];
    if (state != "7" && state != "10") std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return state;
}

// A ServiceAPI request through the server's QARN_APIService, as the core sends it: the request's
// code (the method's answer, or the RetVal a failed request carries; all ones when there is
// none) and the response document.
inline std::pair<std::uint64_t, std::string> ServiceApiRequest(cimclient::Client& client, std::uint16_t number,
                                                               const std::string& document) {
  std::vector<cim::ParamValue> out;
  const cim::Value ret = client.InvokeMethod(
      kCimNamespace, CimService(client, "QARN_APIService"), "ServiceAPI",
      {{"Number", cim::Value::FromUnsigned(cim::Type::Uint16, number)}, {"RequestXML", cim::Value::FromString(document)}},
      out);
  std::string response;
  std::uint64_t code = ret.isNull || ret.elements.empty() ? ~0ull : ret.elements[0].u;
  for (const cim::ParamValue& p : out) {
    if (p.name == "ResponseXML") response = CimText(p.value);
    if (p.name == "RetVal" && code != 0 && !p.value.isNull && !p.value.elements.empty()) code = p.value.elements[0].u;
  }
  return {code, response};
}

// `doc` with the content of the first element `element` after the first `<part>` (the whole
// document when `part` is empty) replaced by `inner`; `doc` as it is when there is none.
inline std::string WithElementContent(std::string doc, const std::string& part, const std::string& element,
                                      const std::string& inner) {
  const std::size_t after = part.empty() ? 0 : doc.find("<" + part + ">");
  const std::size_t from = after == std::string::npos ? after : doc.find("<" + element + ">", after);
  const std::size_t to = from == std::string::npos ? from : doc.find("</" + element + ">", from);
  if (to == std::string::npos) return doc;
  const std::size_t at = from + element.size() + 2;
  return doc.replace(at, to - at, inner);
}

// The first element `element` of `doc` with its own tags; empty when there is none.
inline std::string WholeElement(const std::string& doc, const std::string& element) {
  const std::size_t at = doc.find("<" + element + ">");
  const std::size_t end = at == std::string::npos ? at : doc.find("</" + element + ">", at);
  return end == std::string::npos ? "" : doc.substr(at, end + element.size() + 3 - at);
}

}  // namespace qvue2e
