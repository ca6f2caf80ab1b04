#pragma once
// CIM operation requests and responses as CIM-XML messages carry them.
#include <string>
#include <vector>

#include "platform/cimxml/cim_class.h"
#include "platform/cimmodel/cim_model.h"

namespace cimxml {

// One IPARAMVALUE of an intrinsic call.
struct IParam {
  enum class Kind {
    Null,           // IPARAMVALUE without content
    Value,          // VALUE: text (booleans "TRUE"/"FALSE", strings, numbers)
    ValueArray,     // VALUE.ARRAY: list (PropertyList)
    ClassName,      // CLASSNAME: text
    InstanceName,   // INSTANCENAME: path
    Instance,       // INSTANCE: instance
    NamedInstance,  // VALUE.NAMEDINSTANCE: path and instance
  };
  std::string name;
  Kind kind = Kind::Null;
  std::string text;
  std::vector<std::string> list;
  cim::ObjectPath path;
  cim::Instance instance;
};

struct Request {
  std::string messageId = "1";
  bool intrinsic = true;
  std::string method;     // intrinsic operation or extrinsic method name
  std::string nameSpace;  // target namespace ("root/zezudevar")
  std::vector<IParam> iparams;
  // Extrinsic calls: the target (no keys for a class-level call) and its parameters.
  cim::ObjectPath target;
  std::vector<cim::ParamValue> params;

  const IParam* FindIParam(const std::string& name) const;  // case-insensitive
};

// What an intrinsic response's IRETURNVALUE holds.
enum class ReturnKind {
  Nothing,          // no IRETURNVALUE (ModifyInstance, DeleteInstance)
  ClassNames,       // CLASSNAME*
  Classes,          // CLASS*
  Instance,         // one INSTANCE (GetInstance)
  InstanceName,     // one INSTANCENAME (CreateInstance)
  InstanceNames,    // INSTANCENAME*
  NamedInstances,   // VALUE.NAMEDINSTANCE* (EnumerateInstances)
  ObjectsWithPath,  // VALUE.OBJECTWITHPATH* (Associators, References, ExecQuery)
  ObjectPaths,      // OBJECTPATH* (AssociatorNames, ReferenceNames)
};

struct Response {
  std::string messageId = "1";
  bool intrinsic = true;
  std::string method;

  bool isError = false;
  int errorCode = 0;
  std::string errorDescription;

  ReturnKind kind = ReturnKind::Nothing;
  std::vector<std::string> classNames;
  std::vector<ClassDecl> classes;
  std::vector<cim::Instance> instances;  // ObjectsWithPath/NamedInstances carry Instance::path
  std::vector<cim::ObjectPath> paths;

  // Extrinsic: RETURNVALUE (absent when null) and the output PARAMVALUEs.
  cim::Value returnValue;
  std::vector<cim::ParamValue> outParams;

  // Whether array properties holding embedded instances say so (EmbeddedObject on
  // PROPERTY.ARRAY); some clients refuse the attribute there and read the texts as strings.
  bool markEmbeddedArrays = true;
};

}  // namespace cimxml
