#pragma once
// Writes CIM-XML. Every writer appends to `out` and produces well-formed, escaped XML.
#include <string>
#include <string_view>
#include <vector>

#include "platform/cimxml/cim_class.h"
#include "platform/cimxml/cim_message.h"
#include "platform/cimmodel/cim_model.h"

namespace cimxml {

void AppendEscaped(std::string& out, std::string_view text);  // element text and attributes

void WriteLocalNamespacePath(std::string& out, const std::string& ns);
void WriteInstanceName(std::string& out, const cim::ObjectPath& path);
// INSTANCEPATH when the path has a host, LOCALINSTANCEPATH when it has a namespace, else
// INSTANCENAME: the form VALUE.REFERENCE takes.
void WriteReferencePath(std::string& out, const cim::ObjectPath& path);
// INSTANCEPATH with NAMESPACEPATH; `defaultHost` stands in for an empty host.
void WriteInstancePath(std::string& out, const cim::ObjectPath& path,
                       const std::string& defaultHost = "localhost");
// VALUE, VALUE.ARRAY, VALUE.REFERENCE or VALUE.REFARRAY; nothing for null.
void WriteValue(std::string& out, const cim::Value& value);
// Embedded instances carry EmbeddedObject="instance"; on arrays only with `markArrays`.
void WriteProperty(std::string& out, const cim::Property& property, bool markArrays = true);
void WriteInstance(std::string& out, const cim::Instance& instance, bool markArrays = true);
void WriteParamValue(std::string& out, const cim::ParamValue& param);
void WriteClass(std::string& out, const ClassDecl& cls);

std::string InstanceText(const cim::Instance& instance);  // an embedded instance's VALUE text

std::string WriteRequest(const Request& request);
// The extrinsic form of WriteRequest, from the caller's path and parameters as they are: only the
// path's class name and keys are written, under `nameSpace`.
std::string WriteMethodCall(const std::string& messageId, const std::string& method,
                            const std::string& nameSpace, const cim::ObjectPath& target,
                            const std::vector<cim::ParamValue>& params);
// Output parameters without a value are left out: a PARAMVALUE without content is DSP0201's null,
// which some clients (wbemcli) cannot read; a client takes a parameter not sent as null.
std::string WriteResponse(const Response& response);

}  // namespace cimxml
