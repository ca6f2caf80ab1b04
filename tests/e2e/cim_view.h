#pragma once
// What the CIM server of a private host shows, for tests that change the host through another
// face and read the views back over the server's socket.
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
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

}  // namespace qvue2e
