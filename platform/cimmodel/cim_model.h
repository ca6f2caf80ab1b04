#pragma once
// Neutral CIM data model shared by the CIM server, its provider host and the CIM client.
// The server and the client speak CIM-XML; the provider host speaks CMPI; both convert to and
// from these types, so neither side depends on the other's representation.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace cim {

// Standard CIM status codes (the same numbers as CMPI return codes and CIM-XML ERROR codes).
enum StatusCode : int {
  kOk = 0,
  kErrFailed = 1,
  kErrAccessDenied = 2,
  kErrInvalidNamespace = 3,
  kErrInvalidParameter = 4,
  kErrInvalidClass = 5,
  kErrNotFound = 6,
  kErrNotSupported = 7,
  kErrClassHasChildren = 8,
  kErrClassHasInstances = 9,
  kErrInvalidSuperclass = 10,
  kErrAlreadyExists = 11,
  kErrNoSuchProperty = 12,
  kErrTypeMismatch = 13,
  kErrQueryLanguageNotSupported = 14,
  kErrInvalidQuery = 15,
  kErrMethodNotAvailable = 16,
  kErrMethodNotFound = 17,
};

// Thrown by every layer for a CIM-level failure; carries the status code and its text.
class Error : public std::runtime_error {
 public:
  Error(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

enum class Type {
  Boolean,
  Uint8,
  Sint8,
  Uint16,
  Sint16,
  Uint32,
  Sint32,
  Uint64,
  Sint64,
  Real32,
  Real64,
  Char16,
  String,
  DateTime,   // CIM datetime text, 25 characters ("yyyymmddhhmmss.mmmmmmsutc" or an interval)
  Reference,  // an object path
  Instance,   // an embedded instance
};

struct ObjectPath;
struct Instance;

// One scalar value; `Value` holds a scalar or an array of them, or is null.
struct Scalar {
  Type type = Type::String;
  bool b = false;                     // Boolean
  uint64_t u = 0;                     // Uint8..Uint64, Char16
  int64_t s = 0;                      // Sint8..Sint64
  double r = 0;                       // Real32, Real64
  std::string str;                    // String, DateTime
  std::shared_ptr<ObjectPath> ref;    // Reference
  std::shared_ptr<Instance> inst;     // Instance
};

struct Value {
  Type type = Type::String;
  bool isNull = true;
  bool isArray = false;
  std::vector<Scalar> elements;  // one element for a scalar; any number for an array

  static Value Null(Type t, bool array = false) {
    Value v;
    v.type = t;
    v.isArray = array;
    return v;
  }
  static Value FromString(std::string text) {
    Value v;
    v.type = Type::String;
    v.isNull = false;
    Scalar s;
    s.type = Type::String;
    s.str = std::move(text);
    v.elements.push_back(std::move(s));
    return v;
  }
  static Value FromUnsigned(Type t, uint64_t n) {
    Value v;
    v.type = t;
    v.isNull = false;
    Scalar s;
    s.type = t;
    s.u = n;
    v.elements.push_back(s);
    return v;
  }
  static Value FromSigned(Type t, int64_t n) {
    Value v;
    v.type = t;
    v.isNull = false;
    Scalar s;
    s.type = t;
    s.s = n;
    v.elements.push_back(s);
    return v;
  }
  static Value FromBool(bool b) {
    Value v;
    v.type = Type::Boolean;
    v.isNull = false;
    Scalar s;
    s.type = Type::Boolean;
    s.b = b;
    v.elements.push_back(s);
    return v;
  }
  static Value FromReference(const ObjectPath& path);
  static Value FromInstance(const Instance& inst);
};

// A key of an object path. Keys sent without a type by a client (CIM-XML KEYVALUE carries only
// "string", "boolean" or "numeric") are typed by the server from the class declaration.
struct KeyBinding {
  std::string name;
  Value value;
};

struct ObjectPath {
  std::string host;       // empty for a local path
  std::string nameSpace;  // "root/zezudevar"
  std::string className;
  std::vector<KeyBinding> keys;

  const KeyBinding* FindKey(const std::string& name) const;  // case-insensitive
};

struct Property {
  std::string name;
  Value value;
  std::string classOrigin;  // may be empty
  bool propagated = false;
};

struct Instance {
  std::string className;
  std::vector<Property> properties;
  ObjectPath path;  // set when the instance is returned with its name

  const Property* FindProperty(const std::string& name) const;  // case-insensitive
};

struct ParamValue {
  std::string name;
  Value value;
  bool typed = true;  // false when the client sent no PARAMTYPE / TYPE; the server types it
};

// The caller of an operation, as the server authenticated it.
struct Context {
  std::string principal;  // user name ("CMPIPrincipal")
};

// Optional property filter of an operation; nullopt means all properties.
using PropertyList = std::optional<std::vector<std::string>>;

// The operations a CIM server performs for a client. The provider host implements them over
// CMPI providers; the HTTP front end calls them after decoding a CIM-XML request.
class Operations {
 public:
  virtual ~Operations() = default;

  virtual std::vector<ObjectPath> EnumerateInstanceNames(const Context& ctx, const std::string& ns,
                                                         const std::string& className) = 0;
  virtual std::vector<Instance> EnumerateInstances(const Context& ctx, const std::string& ns,
                                                   const std::string& className,
                                                   const PropertyList& props) = 0;
  virtual Instance GetInstance(const Context& ctx, const ObjectPath& path,
                               const PropertyList& props) = 0;
  virtual ObjectPath CreateInstance(const Context& ctx, const std::string& ns,
                                    const Instance& inst) = 0;
  virtual void ModifyInstance(const Context& ctx, const ObjectPath& path, const Instance& inst,
                              const PropertyList& props) = 0;
  virtual void DeleteInstance(const Context& ctx, const ObjectPath& path) = 0;
  virtual std::vector<Instance> ExecQuery(const Context& ctx, const std::string& ns,
                                          const std::string& queryLanguage,
                                          const std::string& query) = 0;
  // Empty strings stand for absent filters.
  virtual std::vector<Instance> Associators(const Context& ctx, const ObjectPath& path,
                                            const std::string& assocClass,
                                            const std::string& resultClass,
                                            const std::string& role,
                                            const std::string& resultRole,
                                            const PropertyList& props) = 0;
  virtual std::vector<ObjectPath> AssociatorNames(const Context& ctx, const ObjectPath& path,
                                                  const std::string& assocClass,
                                                  const std::string& resultClass,
                                                  const std::string& role,
                                                  const std::string& resultRole) = 0;
  virtual std::vector<Instance> References(const Context& ctx, const ObjectPath& path,
                                           const std::string& resultClass,
                                           const std::string& role,
                                           const PropertyList& props) = 0;
  virtual std::vector<ObjectPath> ReferenceNames(const Context& ctx, const ObjectPath& path,
                                                 const std::string& resultClass,
                                                 const std::string& role) = 0;
  // Returns the method's return value; fills `out` with the output parameters.
  virtual Value InvokeMethod(const Context& ctx, const ObjectPath& path, const std::string& method,
                             const std::vector<ParamValue>& in, std::vector<ParamValue>& out) = 0;
};

}  // namespace cim
