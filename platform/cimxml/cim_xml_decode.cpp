/*
 * Reads CIM-XML text into requests, responses, class declarations and instances. Each entry point
 * parses the text into a local tree and has a Reader walk it, copying or moving out what it needs,
 * so that the result can outlive the tree. An envelope that is not a CIM message ends in
 * MalformedMessage, while wrong content inside a call ends in cim::Error with a code. The methods
 * of Reader follow the nesting of the elements and call one another, and an embedded instance gets
 * a Reader of its own with one level less to spend.
 */
#include "platform/cimxml/cim_xml_decode.h"

#include <strings.h>

#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/cimxml/cim_value_text.h"
#include "platform/cimxml/cim_xml_tree.h"

namespace cimxml {
namespace {

using Node = const tree::Element*;

[[noreturn]] void Invalid(const std::string& what) {
  throw cim::Error(cim::kErrInvalidParameter, what);
}

std::string_view NameOf(Node n) { return n->name; }

// Whether `name` is among `seen` (CIM names ignore case); adds it when not.
bool Repeats(std::vector<std::string>& seen, const std::string& name) {
  for (const std::string& s : seen)
    if (strcasecmp(s.c_str(), name.c_str()) == 0) return true;
  seen.push_back(name);
  return false;
}
bool Is(Node n, std::string_view name) { return NameOf(n) == name; }

// The attributes of all elements lie in one array of the document, and an element owns the run
// that starts at firstAttribute. Attribute names compare without case, unlike element names in Is;
// the value handed back is a copy.
std::optional<std::string> Attr(Node n, const char* name) {
  for (size_t i = n->firstAttribute; i < n->firstAttribute + n->attributeCount; ++i) {
    const tree::Attribute& a = n->document->attributes[i];
    if (a.name.size() == strlen(name) && strncasecmp(a.name.data(), name, a.name.size()) == 0)
      return a.value;
  }
  return std::nullopt;
}

std::string RequireAttr(Node n, const char* name) {
  auto v = Attr(n, name);
  if (!v) Invalid(std::string(NameOf(n)) + " lacks " + name);
  return *v;
}

// The child elements of n, in document order.
class Elements {
 public:
  // Follows the sibling links, with the null after the last child as the end, so an element
  // without children gives an empty range.
  struct Iterator {
    Node n;
    Node operator*() const { return n; }
    Iterator& operator++() {
      n = n->next;
      return *this;
    }
    bool operator!=(const Iterator& o) const { return n != o.n; }
  };
  explicit Elements(Node n) : first_(n->firstChild) {}
  Iterator begin() const { return {first_}; }
  Iterator end() const { return {nullptr}; }

 private:
  Node first_;
};

std::vector<Node> ElementList(Node n) {
  std::vector<Node> out;
  for (Node c : Elements(n)) out.push_back(c);
  return out;
}

Node FirstElement(Node n) { return n->firstChild; }

Node RequireChild(Node n, std::string_view name) {
  for (Node c = n->firstChild; c; c = c->next)
    if (Is(c, name)) return c;
  Invalid(std::string(NameOf(n)) + " lacks " + std::string(name));
}

const std::string& Text(Node n) { return n->text; }
// For text read once and kept: answers carry documents of many kilobytes in one value. The
// documents the readers walk are their own and not const.
std::string TakeText(Node n) { return std::move(const_cast<tree::Element*>(n)->text); }

// The plain form in one pass; everything else, errors included, as libxml2 reads it.
void Parse(std::string_view xml, const Limits& limits, tree::Document& doc) {
  // INT_MAX matters because libxml2 takes the length of a buffer as an int.
  if (xml.size() > limits.maxBytes || xml.size() > INT_MAX)
    throw MalformedMessage("document exceeds " + std::to_string(limits.maxBytes) + " bytes");
  if (tree::ReadPlain(xml, limits.maxDepth, doc)) return;
  // Whatever ReadPlain had put into the tree before it gave up is dropped, so that the second
  // reader starts from an empty one.
  doc = tree::Document();
  tree::ReadLibxml(xml, limits.maxDepth, doc);
}

class Reader {
 public:
  // `limits` is kept by reference and must outlive the Reader. `embedLeft` counts the levels of
  // embedded instances still allowed: the entry points start with limits.maxEmbedding, and with 2
  // an instance may hold an instance that holds one more, but no deeper.
  Reader(const Limits& limits, int embedLeft) : limits_(limits), embedLeft_(embedLeft) {}

  std::string Namespace(Node lnp) {
    std::string ns;
    for (Node c : Elements(lnp)) {
      if (!Is(c, "NAMESPACE")) continue;
      if (!ns.empty()) ns += '/';
      ns += RequireAttr(c, "NAME");
    }
    if (ns.empty()) Invalid("empty namespace path");
    return ns;
  }

  // TYPE decides when present, and VALUETYPE otherwise, with string as its default. A reference is
  // refused as a TYPE here because such a key comes as VALUE.REFERENCE, which InstanceName
  // handles.
  cim::Value KeyValue(Node kv) {
    std::string text = Text(kv);
    if (auto t = Attr(kv, "TYPE")) {
      auto type = TypeFromName(*t);
      if (!type || *type == cim::Type::Reference) Invalid("unknown key type " + *t);
      return Scalar(*type, text);
    }
    std::string vt = Attr(kv, "VALUETYPE").value_or("string");
    if (vt == "string") return Scalar(cim::Type::String, text);
    if (vt == "boolean") return Scalar(cim::Type::Boolean, text);
    if (vt != "numeric") Invalid("unknown VALUETYPE " + vt);
    // Untyped number: the server retypes it from the class declaration.
    try {
      // A minus anywhere picks Sint64: "-5" is read as that, "623" as Uint64. What fails as an
      // integer is tried as a real, so "1.5", "1e-3" and an integer too large for 64 bits become
      // Real64; a text that is no number at all throws from that second try.
      return Scalar(text.find('-') != std::string::npos ? cim::Type::Sint64 : cim::Type::Uint64, text);
    } catch (const cim::Error&) {
      return Scalar(cim::Type::Real64, text);
    }
  }

  cim::ObjectPath InstanceName(Node in) {
    cim::ObjectPath p;
    p.className = RequireAttr(in, "CLASSNAME");
    for (Node c : Elements(in)) {
      cim::KeyBinding k;
      // A KEYVALUE or VALUE.REFERENCE may also stand directly under INSTANCENAME; such a key gets
      // no name from the message.
      Node v = c;
      if (Is(c, "KEYBINDING")) {
        k.name = RequireAttr(c, "NAME");
        v = FirstElement(c);
        if (!v) Invalid("empty KEYBINDING");
      }
      if (Is(v, "KEYVALUE")) k.value = KeyValue(v);
      else if (Is(v, "VALUE.REFERENCE")) k.value = cim::Value::FromReference(ReferencePath(v));
      else Invalid("unexpected " + std::string(NameOf(v)) + " in INSTANCENAME");
      p.keys.push_back(std::move(k));
    }
    return p;
  }

  // Any path form; `holder` is the element that contains it (VALUE.REFERENCE, OBJECTPATH...).
  cim::ObjectPath ReferencePath(Node holder) {
    Node n = FirstElement(holder);
    if (!n) Invalid("empty " + std::string(NameOf(holder)));
    return Path(n);
  }

  // The path forms with a namespace recurse into their second child for the class and keys, then
  // add what surrounds it: the local forms a namespace, the full ones a host as well. A CLASSNAME
  // gives a path without keys, which is how a class-level target is told from an instance.
  cim::ObjectPath Path(Node n) {
    if (Is(n, "INSTANCENAME")) return InstanceName(n);
    if (Is(n, "CLASSNAME")) {
      cim::ObjectPath p;
      p.className = RequireAttr(n, "NAME");
      return p;
    }
    if (Is(n, "LOCALINSTANCEPATH") || Is(n, "LOCALCLASSPATH")) {
      cim::ObjectPath p = Path(Second(n));
      p.nameSpace = Namespace(RequireChild(n, "LOCALNAMESPACEPATH"));
      return p;
    }
    if (Is(n, "INSTANCEPATH") || Is(n, "CLASSPATH")) {
      cim::ObjectPath p = Path(Second(n));
      Node nsp = RequireChild(n, "NAMESPACEPATH");
      p.host = Text(RequireChild(nsp, "HOST"));
      p.nameSpace = Namespace(RequireChild(nsp, "LOCALNAMESPACEPATH"));
      return p;
    }
    Invalid("unexpected " + std::string(NameOf(n)) + " as object path");
  }

  // `type` and `isArray` say what the caller expects, and the element must agree with both;
  // VALUE.NULL is accepted for either shape.
  cim::Value Values(Node n, cim::Type type, bool isArray) {
    cim::Value v = cim::Value::Null(type, isArray);
    if (Is(n, "VALUE.NULL")) return v;
    if (isArray != (Is(n, "VALUE.ARRAY") || Is(n, "VALUE.REFARRAY")))
      throw cim::Error(cim::kErrTypeMismatch, "array and scalar mixed up in " + std::string(NameOf(n)));
    // Set before the elements are read, so an empty VALUE.ARRAY is an array with no elements and
    // not a null.
    v.isNull = false;
    if (type == cim::Type::Reference) {
      if (!isArray) {
        if (!Is(n, "VALUE.REFERENCE")) throw cim::Error(cim::kErrTypeMismatch, "reference expected");
        return cim::Value::FromReference(ReferencePath(n));
      }
      for (Node e : Elements(n)) {
        if (Is(e, "VALUE.NULL")) continue;
        if (!Is(e, "VALUE.REFERENCE")) throw cim::Error(cim::kErrTypeMismatch, "reference expected");
        cim::Scalar s;
        s.type = type;
        s.ref = std::make_shared<cim::ObjectPath>(ReferencePath(e));
        v.elements.push_back(std::move(s));
      }
      return v;
    }
    if (!isArray) {
      if (!Is(n, "VALUE")) throw cim::Error(cim::kErrTypeMismatch, "VALUE expected");
      v.elements.push_back(Element(type, n));
      return v;
    }
    // Dropping null elements moves the later ones up: 1, VALUE.NULL, 3 gives an array of two.
    for (Node e : Elements(n)) {
      if (Is(e, "VALUE.NULL")) continue;  // our model has no null elements
      if (!Is(e, "VALUE")) Invalid("unexpected " + std::string(NameOf(e)) + " in array");
      v.elements.push_back(Element(type, e));
    }
    return v;
  }

  // `owner`, for a property of an instance embedded in a value: " of the embedded <class>", so
  // that a refusal names the field and its class after the value that embeds it.
  cim::Property Property(Node n, const std::string& owner = "") {
    cim::Property p;
    p.name = RequireAttr(n, "NAME");
    p.classOrigin = Attr(n, "CLASSORIGIN").value_or("");
    p.propagated = Attr(n, "PROPAGATED").value_or("") == "true";
    bool isArray = Is(n, "PROPERTY.ARRAY");
    cim::Type type = cim::Type::Reference;
    if (!Is(n, "PROPERTY.REFERENCE")) type = DeclaredType(n, "TYPE");
    Node v = nullptr;
    for (Node c : Elements(n))
      if (!Is(c, "QUALIFIER")) v = c;
    // Without EmbeddedObject the declared type is still string here. An INSTANCE inside the VALUE
    // shows what it really holds, and the type must change before Values chooses how to read it.
    if (v && type == cim::Type::String && HoldsInstanceElement(v, isArray)) type = cim::Type::Instance;
    try {
      p.value = v ? Values(v, type, isArray) : cim::Value::Null(type, isArray);
    } catch (const cim::Error& e) {
      // Which of the instance's properties holds a value its type cannot.
      if (e.code() != cim::kErrTypeMismatch) throw;
      // Each level puts its own name in front, so a bad field further down reads "Outer: Inner of
      // the embedded Class: value ...".
      throw cim::Error(e.code(), p.name + owner + ": " + e.what());
    }
    return p;
  }

  cim::Instance Instance(Node n) {
    if (!Is(n, "INSTANCE")) Invalid("INSTANCE expected, not " + std::string(NameOf(n)));
    cim::Instance inst;
    inst.className = RequireAttr(n, "CLASSNAME");
    std::vector<std::string> names;
    for (Node c : Elements(n)) {
      if (!(Is(c, "PROPERTY") || Is(c, "PROPERTY.ARRAY") || Is(c, "PROPERTY.REFERENCE"))) continue;
      // A property given twice has no one value: whichever a reader took, the other was passed over.
      const std::string name = RequireAttr(c, "NAME");
      if (Repeats(names, name))
        throw cim::Error(cim::kErrInvalidParameter,
                         name + ": given more than once in an instance of " + inst.className + "; give each property once");
      // A Reader for an embedded instance has fewer than maxEmbedding levels left, which is how
      // this one knows whether to name the owner.
      inst.properties.push_back(Property(c, embedLeft_ < limits_.maxEmbedding ? " of the embedded " + inst.className : ""));
    }
    return inst;
  }

  Qualifier QualifierOf(Node n) {
    Qualifier q;
    q.name = RequireAttr(n, "NAME");
    cim::Type type = DeclaredType(n, "TYPE");
    q.overridable = Attr(n, "OVERRIDABLE").value_or("true") != "false";
    q.toSubclass = Attr(n, "TOSUBCLASS").value_or("true") != "false";
    q.translatable = Attr(n, "TRANSLATABLE").value_or("false") == "true";
    Node v = FirstElement(n);
    // A qualifier without a value element becomes a null, which HasTrueQualifier takes as true.
    // Whether it is an array is read off the value element itself.
    q.value = v ? Values(v, type, Is(v, "VALUE.ARRAY")) : cim::Value::Null(type);
    return q;
  }

  std::vector<Qualifier> Qualifiers(Node n) {
    std::vector<Qualifier> out;
    for (Node c : Elements(n))
      if (Is(c, "QUALIFIER")) out.push_back(QualifierOf(c));
    return out;
  }

  ClassDecl Class(Node n) {
    ClassDecl cls;
    cls.name = RequireAttr(n, "NAME");
    cls.superClass = Attr(n, "SUPERCLASS").value_or("");
    cls.qualifiers = Qualifiers(n);
    for (Node c : Elements(n)) {
      if (Is(c, "PROPERTY") || Is(c, "PROPERTY.ARRAY") || Is(c, "PROPERTY.REFERENCE")) {
        // Property already settles the type, the array form and the default value, and passes over
        // the QUALIFIER children, which are read separately below.
        cim::Property value = Property(c);
        PropertyDecl p;
        p.name = value.name;
        p.type = value.value.type;
        p.isArray = value.value.isArray;
        p.referenceClass = Attr(c, "REFERENCECLASS").value_or("");
        p.classOrigin = value.classOrigin;
        p.propagated = value.propagated;
        p.defaultValue = value.value;
        p.qualifiers = Qualifiers(c);
        cls.properties.push_back(std::move(p));
      } else if (Is(c, "METHOD")) {
        cls.methods.push_back(Method(c));
      }
    }
    return cls;
  }

  MethodDecl Method(Node n) {
    MethodDecl m;
    m.name = RequireAttr(n, "NAME");
    // DeclaredType would make an absent TYPE a string, so absence is tested first and gives
    // Uint32.
    m.returnType = Attr(n, "TYPE") ? DeclaredType(n, "TYPE") : cim::Type::Uint32;
    m.classOrigin = Attr(n, "CLASSORIGIN").value_or("");
    m.propagated = Attr(n, "PROPAGATED").value_or("") == "true";
    m.qualifiers = Qualifiers(n);
    // Whatever is not a QUALIFIER must be a parameter; unlike in Class, an unknown element is
    // refused.
    for (Node c : Elements(n)) {
      if (Is(c, "QUALIFIER")) continue;
      ParameterDecl p;
      p.name = RequireAttr(c, "NAME");
      p.isArray = Is(c, "PARAMETER.ARRAY") || Is(c, "PARAMETER.REFARRAY");
      if (Is(c, "PARAMETER.REFERENCE") || Is(c, "PARAMETER.REFARRAY")) {
        p.type = cim::Type::Reference;
        p.referenceClass = Attr(c, "REFERENCECLASS").value_or("");
      } else if (Is(c, "PARAMETER") || Is(c, "PARAMETER.ARRAY")) {
        p.type = DeclaredType(c, "TYPE");
      } else {
        Invalid("unexpected " + std::string(NameOf(c)) + " in METHOD");
      }
      p.qualifiers = Qualifiers(c);
      m.parameters.push_back(std::move(p));
    }
    return m;
  }

  // PARAMVALUE and RETURNVALUE: typed by PARAMTYPE when present. A value that is none of its
  // type, or an embedded instance that cannot be read, is refused naming the parameter.
  cim::ParamValue Param(Node n, const char* typeAttr) {
    std::string name = Attr(n, "NAME").value_or("");
    try {
      return ParamOf(n, typeAttr);
    } catch (const cim::Error& e) {
      // Only errors about the value get the name in front; other codes, and errors of an element
      // without NAME, pass on unchanged.
      if (name.empty() || (e.code() != cim::kErrTypeMismatch && e.code() != cim::kErrInvalidParameter)) throw;
      throw cim::Error(e.code(), name + ": " + e.what());
    }
  }
  cim::ParamValue ParamOf(Node n, const char* typeAttr) {
    cim::ParamValue p;
    if (auto name = Attr(n, "NAME")) p.name = *name;
    Node v = FirstElement(n);
    std::optional<cim::Type> type;
    // A declared type comes first, and EmbeddedObject turns it into Instance once its name has
    // proved valid. Without a declaration the reference element or EmbeddedObject decides, and
    // failing both the value is read as a string.
    if (auto t = Attr(n, typeAttr)) {
      type = TypeFromName(*t);
      if (!type) Invalid("unknown type " + *t);
      if (IsEmbedded(n)) type = cim::Type::Instance;
    } else if (v && (Is(v, "VALUE.REFERENCE") || Is(v, "VALUE.REFARRAY"))) {
      type = cim::Type::Reference;
    } else if (IsEmbedded(n)) {
      type = cim::Type::Instance;
    }
    // False marks the string type as a guess, so that a caller can tell it from a declared string
    // and retype the value.
    p.typed = type.has_value();
    cim::Type t = type.value_or(cim::Type::String);
    if (!v) {
      p.value = cim::Value::Null(t);
    } else if (Is(v, "INSTANCE")) {
      // An INSTANCE directly under the parameter settles the type, whatever was declared.
      p.value = cim::Value::FromInstance(Instance(v));
      p.typed = true;
    } else {
      p.value = Values(v, t, Is(v, "VALUE.ARRAY") || Is(v, "VALUE.REFARRAY"));
    }
    return p;
  }

  IParam IParamOf(Node n) {
    IParam p;
    p.name = RequireAttr(n, "NAME");
    Node v = FirstElement(n);
    // The name is already set, so a null argument still appears in the request under its name,
    // with Kind::Null.
    if (!v || Is(v, "VALUE.NULL")) return p;
    if (Is(v, "VALUE")) {
      p.kind = IParam::Kind::Value;
      p.text = Text(v);
    } else if (Is(v, "VALUE.ARRAY")) {
      p.kind = IParam::Kind::ValueArray;
      for (Node e : Elements(v))
        if (Is(e, "VALUE")) p.list.push_back(Text(e));
    } else if (Is(v, "CLASSNAME")) {
      p.kind = IParam::Kind::ClassName;
      p.text = RequireAttr(v, "NAME");
    } else if (Is(v, "INSTANCENAME")) {
      p.kind = IParam::Kind::InstanceName;
      p.path = InstanceName(v);
    } else if (Is(v, "INSTANCE")) {
      p.kind = IParam::Kind::Instance;
      p.instance = Instance(v);
    } else if (Is(v, "VALUE.NAMEDINSTANCE")) {
      p.kind = IParam::Kind::NamedInstance;
      p.path = InstanceName(RequireChild(v, "INSTANCENAME"));
      p.instance = Instance(RequireChild(v, "INSTANCE"));
    } else {
      Invalid("unexpected " + std::string(NameOf(v)) + " in IPARAMVALUE " + p.name);
    }
    return p;
  }

  // Runs once for each item and sets the kind every time, so the last item decides it, and an
  // IRETURNVALUE without items leaves Nothing. A single INSTANCENAME gives InstanceNames too,
  // since one result and a list of one look the same here.
  void ReturnItem(Node c, Response& r) {
    if (Is(c, "CLASSNAME")) {
      r.kind = ReturnKind::ClassNames;
      r.classNames.push_back(RequireAttr(c, "NAME"));
    } else if (Is(c, "CLASS")) {
      r.kind = ReturnKind::Classes;
      r.classes.push_back(Class(c));
    } else if (Is(c, "INSTANCE")) {
      r.kind = ReturnKind::Instance;
      r.instances.push_back(Instance(c));
    } else if (Is(c, "INSTANCENAME")) {
      r.kind = ReturnKind::InstanceNames;
      r.paths.push_back(InstanceName(c));
    } else if (Is(c, "OBJECTPATH")) {
      r.kind = ReturnKind::ObjectPaths;
      r.paths.push_back(ReferencePath(c));
    } else if (Is(c, "VALUE.NAMEDINSTANCE") || Is(c, "VALUE.OBJECTWITHPATH") ||
               Is(c, "VALUE.INSTANCEWITHPATH") || Is(c, "VALUE.OBJECTWITHLOCALPATH")) {
      r.kind = Is(c, "VALUE.NAMEDINSTANCE") ? ReturnKind::NamedInstances : ReturnKind::ObjectsWithPath;
      // The path must be the first child, in any form that Path reads; the INSTANCE is looked up
      // by name.
      Node pathNode = FirstElement(c);
      if (!pathNode) Invalid("empty " + std::string(NameOf(c)));
      cim::Instance inst = Instance(RequireChild(c, "INSTANCE"));
      inst.path = Path(pathNode);
      r.instances.push_back(std::move(inst));
    } else {
      Invalid("unexpected " + std::string(NameOf(c)) + " in IRETURNVALUE");
    }
  }

 private:
  cim::Value Scalar(cim::Type type, const std::string& text) {
    cim::Value v = cim::Value::Null(type);
    v.isNull = false;
    v.elements.push_back(ScalarFromText(type, text));
    return v;
  }

  // The scalar of one VALUE element, which is read only here: a string takes its text over.
  cim::Scalar Element(cim::Type type, Node value) {
    if (type == cim::Type::String) {
      cim::Scalar s;
      s.type = type;
      // This moves the text out of the tree, so the same VALUE must not be read a second time. The
      // other types only look at it.
      s.str = TakeText(value);
      return s;
    }
    const std::string& text = Text(value);
    if (type != cim::Type::Instance) return ScalarFromText(type, text);
    // Checked before the text is parsed, so nesting beyond the limit costs no further parse.
    if (embedLeft_ <= 0) throw cim::Error(cim::kErrInvalidParameter, "instances embedded too deeply");
    cim::Scalar s;
    s.type = type;
    if (Node markup = InstanceElementOf(value)) {
      Reader inner(limits_, embedLeft_ - 1);
      s.inst = std::make_shared<cim::Instance>(inner.Instance(markup));
      return s;
    }
    tree::Document doc;
    try {
      // The outer parse has already undone the escaping, so the text is a document of its own,
      // held to the same limits. Its MalformedMessage becomes a cim::Error because the message
      // around it is well formed and only this value is refused.
      Parse(text, limits_, doc);
    } catch (const MalformedMessage& e) {
      throw cim::Error(cim::kErrInvalidParameter, std::string("embedded instance: ") + e.what());
    }
    Reader inner(limits_, embedLeft_ - 1);
    s.inst = std::make_shared<cim::Instance>(inner.Instance(doc.Root()));
    return s;
  }

  // Instance texts written by some providers hold the nested instances of a string property as
  // elements (VALUE holding INSTANCE) rather than as escaped text: the same instances.
  static Node InstanceElementOf(Node value) {
    Node c = FirstElement(value);
    return c && Is(c, "INSTANCE") ? c : nullptr;
  }
  // For an array the first VALUE decides for all of them; null elements before it are passed over.
  static bool HoldsInstanceElement(Node v, bool isArray) {
    if (!isArray) return Is(v, "VALUE") && InstanceElementOf(v);
    if (!Is(v, "VALUE.ARRAY")) return false;
    for (Node e : Elements(v))
      if (Is(e, "VALUE")) return InstanceElementOf(e) != nullptr;
    return false;
  }

  static bool IsEmbedded(Node n) {
    auto e = Attr(n, "EmbeddedObject");
    return e && (*e == "instance" || *e == "object");
  }

  static cim::Type DeclaredType(Node n, const char* attr) {
    // The type name must be known even where EmbeddedObject then replaces it. TypeFromName never
    // gives Instance itself, as "string" finds String.
    std::string t = Attr(n, attr).value_or("string");
    auto type = TypeFromName(t);
    if (!type) Invalid("unknown type " + t);
    return IsEmbedded(n) ? cim::Type::Instance : *type;
  }

  // The element after LOCALNAMESPACEPATH / NAMESPACEPATH in a path.
  static Node Second(Node n) {
    auto kids = ElementList(n);
    // With the two children swapped, Path is handed the namespace element and refuses it.
    if (kids.size() != 2) Invalid(std::string(NameOf(n)) + " needs two elements");
    return kids[1];
  }

  const Limits& limits_;
  int embedLeft_;
};

// MESSAGE/SIMPLEREQ|SIMPLERSP/<one call>; anything else is not a message we serve.
Node MessageBody(const tree::Document& doc, std::string& messageId, const char* simple) {
  // Only the first element at each level is looked at. The id is stored before the checks that
  // follow it, so the caller has it even when one of them throws.
  Node root = doc.Root();
  if (!Is(root, "CIM")) throw MalformedMessage("root element is not CIM");
  Node msg = FirstElement(root);
  if (!msg || !Is(msg, "MESSAGE")) throw MalformedMessage("no MESSAGE");
  messageId = Attr(msg, "ID").value_or("");
  Node s = FirstElement(msg);
  if (!s || !Is(s, simple)) throw MalformedMessage(std::string("no ") + simple);
  Node call = FirstElement(s);
  if (!call) throw MalformedMessage("empty " + std::string(simple));
  return call;
}

}  // namespace

// `out` is filled on the way: when a parameter is refused, the id, the kind of call and the method
// name are already in it.
void ReadRequest(std::string_view xml, const Limits& limits, Request& out) {
  tree::Document doc;
  Parse(xml, limits, doc);
  Node call = MessageBody(doc, out.messageId, "SIMPLEREQ");
  out.intrinsic = Is(call, "IMETHODCALL");
  if (!out.intrinsic && !Is(call, "METHODCALL"))
    throw MalformedMessage("unexpected " + std::string(NameOf(call)));
  auto name = Attr(call, "NAME");
  if (!name || name->empty()) throw MalformedMessage("method call without NAME");
  out.method = *name;

  Reader r(limits, limits.maxEmbedding);
  if (out.intrinsic) {
    out.nameSpace = r.Namespace(RequireChild(call, "LOCALNAMESPACEPATH"));
    std::vector<std::string> names;
    for (Node c : Elements(call)) {
      if (!Is(c, "IPARAMVALUE")) continue;
      out.iparams.push_back(r.IParamOf(c));
      if (Repeats(names, out.iparams.back().name)) Invalid(out.iparams.back().name + ": given more than once");
    }
    return;
  }
  Node target = FirstElement(call);
  if (!target || !(Is(target, "LOCALINSTANCEPATH") || Is(target, "LOCALCLASSPATH")))
    Invalid("METHODCALL lacks a local path");
  out.target = r.Path(target);
  // An extrinsic call gets its namespace from the path of its target, which must be the first
  // child.
  out.nameSpace = out.target.nameSpace;
  std::vector<std::string> names;
  for (Node c : Elements(call)) {
    if (!Is(c, "PARAMVALUE")) continue;
    // Checked before the value is read: a parameter given twice is refused as that, whatever it holds.
    const std::string name = Attr(c, "NAME").value_or("");
    // Two parameters without a NAME count as a repeat of the empty name.
    if (Repeats(names, name)) Invalid(name + ": given more than once; give each parameter once");
    out.params.push_back(r.Param(c, "PARAMTYPE"));
  }
}

Response ReadResponse(std::string_view xml, const Limits& limits) {
  Response out;
  tree::Document doc;
  Parse(xml, limits, doc);
  Node rsp = MessageBody(doc, out.messageId, "SIMPLERSP");
  out.intrinsic = Is(rsp, "IMETHODRESPONSE");
  if (!out.intrinsic && !Is(rsp, "METHODRESPONSE"))
    throw MalformedMessage("unexpected " + std::string(NameOf(rsp)));
  out.method = Attr(rsp, "NAME").value_or("");
  Reader r(limits, limits.maxEmbedding);
  // Other elements are skipped, and an ERROR does not end the loop, so callers must look at
  // isError before they use the results.
  for (Node c : Elements(rsp)) {
    if (Is(c, "ERROR")) {
      out.isError = true;
      std::string code = RequireAttr(c, "CODE");
      out.errorCode = static_cast<int>(ScalarFromText(cim::Type::Sint32, code).s);
      out.errorDescription = Attr(c, "DESCRIPTION").value_or("");
    } else if (Is(c, "IRETURNVALUE")) {
      for (Node item : Elements(c)) r.ReturnItem(item, out);
    } else if (Is(c, "RETURNVALUE")) {
      out.returnValue = r.Param(c, "PARAMTYPE").value;
    } else if (Is(c, "PARAMVALUE")) {
      out.outParams.push_back(r.Param(c, "PARAMTYPE"));
    }
  }
  return out;
}

std::vector<ClassDecl> ReadClassDeclarations(std::string_view xml, const Limits& limits) {
  tree::Document doc;
  Parse(xml, limits, doc);
  Reader r(limits, limits.maxEmbedding);
  std::vector<ClassDecl> out;
  // The explicit stack finds CLASS elements at any depth without recursion. Its nodes point into
  // `doc`, which must live as long as the walk.
  std::vector<Node> stack{doc.Root()};
  while (!stack.empty()) {
    Node n = stack.back();
    stack.pop_back();
    if (Is(n, "CLASS")) {
      out.push_back(r.Class(n));
      continue;
    }
    auto kids = ElementList(n);
    // Pushed in reverse so that they come off in document order: of A, B and C, C goes on first
    // and A is taken first. The children of a CLASS are never pushed, as Class has read them.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

cim::Instance ReadInstanceText(std::string_view xml, const Limits& limits) {
  tree::Document doc;
  Parse(xml, limits, doc);
  Reader r(limits, limits.maxEmbedding);
  // The root itself must be an INSTANCE, and embedding is counted from the full limit again.
  return r.Instance(doc.Root());
}

// The pointer leads into iparams and lasts until that vector changes. Null means that the
// parameter was not sent, which differs from one that is found with Kind::Null.
const IParam* Request::FindIParam(const std::string& name) const {
  for (const auto& p : iparams)
    if (strcasecmp(p.name.c_str(), name.c_str()) == 0) return &p;
  return nullptr;
}

}  // namespace cimxml
