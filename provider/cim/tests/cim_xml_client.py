"""A CIM-XML client of the tests' own, as common WBEM client libraries behave (DSP0200 requests, DSP0201 answers).

It speaks HTTP with Basic authentication to a server on loopback, reads answers with Python's XML parser, and
turns numbers into texts through the ValueMap and Values qualifiers as those libraries do.
"""
import base64
import urllib.request
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape, quoteattr

# The provider's namespace, and the interop namespace names that clients try, in the order they try them.
NS = "root/zezudevar"
INTEROP_CANDIDATES = ["interop", "root/interop", "root/PG_Interop", "root/PG_InterOp"]


class CIMError(Exception):
    def __init__(self, code, description):
        super().__init__("CIM error %d: %s" % (code, description))
        self.code = code


class Path:
    """An instance name: class and key bindings, compared without regard to the case of names."""

    def __init__(self, classname, keys):
        self.classname = classname
        self.keys = keys  # name -> (kind, text); kind "ref" holds a Path

    def identity(self):
        return (self.classname.lower(),
                tuple(sorted((k.lower(), v[0], v[1].identity() if v[0] == "ref" else v[1])
                             for k, v in self.keys.items())))

    def xml(self):
        bindings = ""
        for name, (kind, value) in self.keys.items():
            if kind == "ref":
                inner = value.xml()
                bindings += "<KEYBINDING NAME=%s><VALUE.REFERENCE>%s</VALUE.REFERENCE></KEYBINDING>" % (
                    quoteattr(name), inner)
            else:
                bindings += "<KEYBINDING NAME=%s><KEYVALUE VALUETYPE=%s>%s</KEYVALUE></KEYBINDING>" % (
                    quoteattr(name), quoteattr(kind), escape(value))
        return "<INSTANCENAME CLASSNAME=%s>%s</INSTANCENAME>" % (quoteattr(self.classname), bindings)

    def __repr__(self):
        return "%s%s" % (self.classname, sorted(self.keys))


def read_path(e):
    """INSTANCENAME, or INSTANCEPATH / LOCALINSTANCEPATH around one."""
    if e.tag != "INSTANCENAME":
        e = e.find(".//INSTANCENAME")
    keys = {}
    for kb in e.findall("KEYBINDING"):
        kv = kb.find("KEYVALUE")
        if kv is not None:
            keys[kb.get("NAME")] = (kv.get("VALUETYPE", "string"), kv.text or "")
        else:
            keys[kb.get("NAME")] = ("ref", read_path(kb.find("VALUE.REFERENCE")))
    return Path(e.get("CLASSNAME"), keys)


def read_instance(e):
    props = {}
    for p in e:
        if p.tag == "PROPERTY":
            v = p.find("VALUE")
            props[p.get("NAME")] = None if v is None else (v.text or "")
        elif p.tag == "PROPERTY.ARRAY":
            a = p.find("VALUE.ARRAY")
            props[p.get("NAME")] = None if a is None else [v.text or "" for v in a.findall("VALUE")]
        elif p.tag == "PROPERTY.REFERENCE":
            props[p.get("NAME")] = p.find("VALUE.REFERENCE")
    return e.get("CLASSNAME"), props


class Connection:
    def __init__(self, port, user, password):
        self.url = "http://localhost:%s/cimom" % port
        self.auth = "Basic " + base64.b64encode(("%s:%s" % (user, password)).encode()).decode()

    def call(self, ns, method, params=""):
        nspath = "".join("<NAMESPACE NAME=%s/>" % quoteattr(n) for n in ns.split("/"))
        body = ('<?xml version="1.0" encoding="utf-8"?><CIM CIMVERSION="2.0" DTDVERSION="2.0">'
                '<MESSAGE ID="1" PROTOCOLVERSION="1.0"><SIMPLEREQ><IMETHODCALL NAME="%s">'
                '<LOCALNAMESPACEPATH>%s</LOCALNAMESPACEPATH>%s</IMETHODCALL></SIMPLEREQ></MESSAGE></CIM>'
                % (method, nspath, params))
        req = urllib.request.Request(self.url, data=body.encode(), method="POST", headers={
            "Content-Type": 'application/xml; charset="utf-8"', "CIMOperation": "MethodCall",
            "CIMMethod": method, "CIMObject": ns, "Authorization": self.auth})
        answer = ET.fromstring(urllib.request.urlopen(req, timeout=120).read())
        error = answer.find(".//IMETHODRESPONSE/ERROR")
        if error is not None:
            raise CIMError(int(error.get("CODE")), error.get("DESCRIPTION", ""))
        return answer.find(".//IMETHODRESPONSE/IRETURNVALUE")

    @staticmethod
    def param(name, value):
        if value is None:
            return ""
        if isinstance(value, bool):
            return '<IPARAMVALUE NAME="%s"><VALUE>%s</VALUE></IPARAMVALUE>' % (name, "TRUE" if value else "FALSE")
        if isinstance(value, Path):
            return '<IPARAMVALUE NAME="%s">%s</IPARAMVALUE>' % (name, value.xml())
        if isinstance(value, list):
            return '<IPARAMVALUE NAME="%s"><VALUE.ARRAY>%s</VALUE.ARRAY></IPARAMVALUE>' % (
                name, "".join("<VALUE>%s</VALUE>" % escape(v) for v in value))
        return '<IPARAMVALUE NAME="%s"><CLASSNAME NAME=%s/></IPARAMVALUE>' % (name, quoteattr(value))

    def get_class(self, ns, cls, **flags):
        ret = self.call(ns, "GetClass", self.param("ClassName", cls) +
                        "".join(self.param(k, v) for k, v in flags.items()))
        decl = {}
        for p in ret.find("CLASS"):
            if p.tag.startswith("PROPERTY"):
                quals = {}
                for q in p.findall("QUALIFIER"):
                    a = q.find("VALUE.ARRAY")
                    quals[q.get("NAME")] = [v.text or "" for v in a.findall("VALUE")] if a is not None else (
                        q.findtext("VALUE"))
                decl[p.get("NAME")] = {"type": p.get("TYPE"), "qualifiers": quals}
        return decl

    def enumerate_instances(self, ns, cls, property_list=None):
        ret = self.call(ns, "EnumerateInstances", self.param("ClassName", cls) +
                        self.param("PropertyList", property_list))
        return [(read_path(n.find("INSTANCENAME")),) + read_instance(n.find("INSTANCE"))
                for n in ret.findall("VALUE.NAMEDINSTANCE")]

    def enumerate_instance_names(self, ns, cls):
        return [read_path(n) for n in self.call(ns, "EnumerateInstanceNames", self.param("ClassName", cls))]

    def get_instance(self, ns, path):
        return read_instance(self.call(ns, "GetInstance", self.param("InstanceName", path)).find("INSTANCE"))

    def associator_names(self, ns, path, assoc_class, result_role):
        ret = self.call(ns, "AssociatorNames", self.param("ObjectName", path) +
                        self.param("AssocClass", assoc_class) +
                        '<IPARAMVALUE NAME="ResultRole"><VALUE>%s</VALUE></IPARAMVALUE>' % result_role)
        return [("/".join(x.get("NAME") for x in n.findall("NAMESPACEPATH/LOCALNAMESPACEPATH/NAMESPACE")),
                 read_path(n)) for n in ret.findall("OBJECTPATH/INSTANCEPATH")]

    def associators(self, ns, path, assoc_class, property_list):
        ret = self.call(ns, "Associators", self.param("ObjectName", path) + self.param("AssocClass", assoc_class) +
                        self.param("PropertyList", property_list))
        return [(read_path(o.find("INSTANCEPATH")),) + read_instance(o.find("INSTANCE"))
                for o in ret.findall("VALUE.OBJECTWITHPATH")]


def integer(text):
    """A DMTF integer value: decimal, 0x hexadecimal, binary with a trailing b, octal with a leading 0."""
    t = text.strip()
    sign = -1 if t.startswith("-") else 1
    t = t.lstrip("+-")
    if t.lower().startswith("0x"):
        return sign * int(t[2:], 16)
    if t.lower().endswith("b"):
        return sign * int(t[:-1], 2)
    if len(t) > 1 and t.startswith("0"):
        return sign * int(t, 8)
    return sign * int(t)


class ValueMapping:
    """The texts of a value-mapped property, as client libraries build them from its qualifiers.

    An integer property needs Values; a single value may lie inside a range of the same map (the DMTF
    schema's own maps do so), and then the single value's text is the one read, as clients look single
    values up first. A text property's ValueMap lists the texts it may hold, with or without Values.
    """

    def __init__(self, cls, prop, decl):
        quals = decl["qualifiers"]
        values = quals.get("Values")
        self.where = "%s.%s" % (cls, prop)
        self.texts = None
        if decl.get("type") == "string":
            value_map = quals.get("ValueMap")
            if value_map is None:
                raise ValueError("%s: a text property with Values but no ValueMap" % self.where)
            if values is not None and len(values) != len(value_map):
                raise ValueError("%s: %d ValueMap entries but %d Values" % (self.where, len(value_map), len(values)))
            self.texts = dict(zip(value_map, values or value_map))
            return
        if values is None:
            raise ValueError("The value-mapped property %r in class %r has no Values qualifier defined" % (prop, cls))
        value_map = quals.get("ValueMap") or [str(i) for i in range(len(values))]
        if len(value_map) != len(values):
            raise ValueError("%s.%s: %d ValueMap entries but %d Values" % (cls, prop, len(value_map), len(values)))
        self.singles, self.ranges, self.rest = {}, [], None
        for entry, text in zip(value_map, values):
            if entry.strip() == "..":
                if self.rest is not None:
                    raise ValueError("%s: more than one '..' entry" % self.where)
                self.rest = text
                continue
            try:
                if ".." in entry:
                    lo, hi = entry.split("..")
                    lo, hi = integer(lo) if lo else 0, integer(hi) if hi else 1 << 64
                else:
                    lo = hi = integer(entry)
            except ValueError:
                raise ValueError("%s: the ValueMap entry %r is not a value or a range" % (self.where, entry))
            if ".." in entry:
                clash = [t for a, b, t in self.ranges if a <= hi and lo <= b]
                if lo > hi or clash:
                    raise ValueError("%s: the ValueMap entry %r (%s) overlaps %s or is empty" % (
                        self.where, entry, text, clash))
                self.ranges.append((lo, hi, text))
            elif lo in self.singles:
                raise ValueError("%s: the value %r is mapped twice" % (self.where, entry))
            else:
                self.singles[lo] = text

    def tovalues(self, value):
        if self.texts is not None:
            if value not in self.texts:
                raise ValueError("%s: the text %r is not in the ValueMap" % (self.where, value))
            return self.texts[value]
        n = integer(value)
        if n in self.singles:
            return self.singles[n]
        for lo, hi, text in self.ranges:
            if lo <= n <= hi:
                return text
        if self.rest is None:
            raise ValueError("%s: the value %s is not in the ValueMap" % (self.where, value))
        return self.rest


def value_mapped(decl):
    return "ValueMap" in decl["qualifiers"] or "Values" in decl["qualifiers"]
