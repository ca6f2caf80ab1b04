#!/usr/bin/env python3
"""A standard WBEM client's discovery of the provider, through the real cimserver on the default host.

usage: profile_discovery_e2e.py TEST_SERVER PROVIDER HXSIM HOST_XML SIM_BIN

A client library of its own (CIM-XML over HTTP, read with Python's XML parser) does what common WBEM
client libraries do to find a management profile: it finds the interop namespace, reads the class
CIM_RegisteredProfile with its qualifiers, turns each registered profile's numbers into their Values
texts through the ValueMap and Values qualifiers (refusing, as those libraries do, a value-mapped
property without Values), picks a profile by organization and name, and follows
CIM_ElementConformsToProfile to the profile's central instances. It then maps every value of every
value-mapped property the provider's instances hold, checks that every declared map is whole, and
that a PropertyList narrows the properties of enumerated instances but never their names. wbemcli, the
standard command-line client, reads the profile class's map too.
"""
import base64
import re
import shutil
import subprocess
import sys
import urllib.request
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape, quoteattr

sys.dont_write_bytecode = True  # nothing of a test lands in the source tree
from host_server import HostServer  # noqa: E402

PASSWORD = "pwroot"
NS = "root/zezudevar"
# The interop namespace names that clients try, in the order they try them.
INTEROP_CANDIDATES = ["interop", "root/interop", "root/PG_Interop", "root/PG_InterOp"]
failures = []


def check(what, cond):
    if not cond:
        failures.append(what)
    return cond


class Abandoned(Exception):
    """A failure after which the rest of the discovery cannot run."""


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
    def __init__(self, port):
        self.url = "http://localhost:%s/cimom" % port
        self.auth = "Basic " + base64.b64encode(("root:" + PASSWORD).encode()).decode()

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
    """The texts of a value-mapped property, as client libraries build them from its qualifiers."""

    def __init__(self, cls, prop, decl):
        quals = decl["qualifiers"]
        values = quals.get("Values")
        if values is None:
            raise ValueError("The value-mapped property %r in class %r has no Values qualifier defined" % (prop, cls))
        value_map = quals.get("ValueMap") or [str(i) for i in range(len(values))]
        if len(value_map) != len(values):
            raise ValueError("%s.%s: %d ValueMap entries but %d Values" % (cls, prop, len(value_map), len(values)))
        self.where = "%s.%s" % (cls, prop)
        self.ranges, self.rest = [], None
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
            clash = [t for a, b, t in self.ranges if a <= hi and lo <= b]
            if lo > hi or clash:
                raise ValueError("%s: the ValueMap entry %r (%s) overlaps %s or is empty" % (self.where, entry, text, clash))
            self.ranges.append((lo, hi, text))

    def tovalues(self, value):
        n = integer(value)
        for lo, hi, text in self.ranges:
            if lo <= n <= hi:
                return text
        if self.rest is None:
            raise ValueError("%s: the value %s is not in the ValueMap" % (self.where, value))
        return self.rest


def value_mapped(decl):
    return "ValueMap" in decl["qualifiers"] or "Values" in decl["qualifiers"]


# Properties the DMTF schema value-maps: a class that declares one without its qualifiers leaves a client
# unable to read the value, so any instance holding one must map it. ProtocolIfType is the spelling some
# of the provider's classes use for ProtocolIFType.
SCHEMA_VALUE_MAPPED = {"ProtocolIFType", "ProtocolIfType", "ProtocolType", "AddressType", "LANType", "AccessState",
                       "LoopControl", "SupportedLoopControl", "VerbosityLevel", "ConnectorGender",
                       "ConnectorElectricalCharacteristics", "LogOptions", "LogStorage", "RecordType",
                       "SupportedLogOptions", "SupportedLogStorage", "SupportedServiceModes",
                       "SupportedExecutionControls", "SupportedTestWarnings", "SupportedAdditionalParameterTypes",
                       "EnabledState", "RequestedState", "RequestedStatesSupported", "HealthState", "OperationalStatus",
                       "PrimaryStatus", "DetailedStatus", "CommunicationStatus", "OperatingStatus", "JobState",
                       "PortType", "LinkTechnology", "RegisteredOrganization", "AdvertiseTypes", "ChangeableType",
                       "IsCurrent", "IsDefault", "IsNext", "IsMinimum", "IsMaximum", "ControllerType",
                       "OperationsSupported", "TypeOfDependency", "Activities", "Characteristics", "CompletionState",
                       "SupportedAsynchronousActions", "SupportedURISchemes", "SupportedInstallOptions",
                       "ProtocolSupported", "Capabilities", "EnabledCapabilities", "SupportedCOS", "ActiveCOS",
                       "SupportedFC4Types", "ActiveFC4Types", "SourceOrSink", "Directionality", "AggregationBehavior"}
# Properties whose map a subclass replaces: each class may declare its own.
OVERRIDDEN_MAPS = {"porttype"}
# The interface types the provider emits, and the names a client must read for them.
IF_TYPE_NAMES = {"6": "Ethernet CSMA/CD", "117": "Gigabit Ethernet", "4096": "IPv4", "4097": "IPv6", "4111": "TCP"}
# Values whose meaning the provider fixes, and the texts a client must read for them.
KNOWN_TEXTS = {("QARN_DiagnosticServiceCapabilities", "SupportedAdditionalParameterTypes"): {"1": "string", "5": "uint32"}}


profiles, mapped = [], 0
server = HostServer(sys.argv[1:6], {"root": PASSWORD}, "qvu-profiles-e2e-")
try:
    if not server.port:
        raise Abandoned("the server did not start")
    conn = Connection(server.port)

    # The interop namespace: the first candidate the server knows.
    interop = None
    for candidate in INTEROP_CANDIDATES:
        try:
            conn.enumerate_instance_names(candidate, "CIM_RegisteredProfile")
        except CIMError as e:
            if e.code == 3:  # CIM_ERR_INVALID_NAMESPACE
                continue
            raise
        interop = candidate
        break
    if not check("an interop namespace is found", interop is not None):
        raise Abandoned("no interop namespace")

    # The class with its qualifiers, as clients ask for it; DSP0200 sends qualifiers by default
    # and leaves them out when asked to.
    profile_class = conn.get_class(interop, "CIM_RegisteredProfile", LocalOnly=False, IncludeQualifiers=True)
    mappings = {}
    for prop in ("RegisteredOrganization", "AdvertiseTypes"):
        try:
            mappings[prop] = ValueMapping("CIM_RegisteredProfile", prop, profile_class[prop])
        except (KeyError, ValueError) as e:
            check("the profile class maps %s: %s" % (prop, e), False)
    check("qualifiers come by default",
          "ValueMap" in conn.get_class(interop, "CIM_RegisteredProfile")["RegisteredOrganization"]["qualifiers"])
    check("and not when left out", not conn.get_class(interop, "CIM_RegisteredProfile", IncludeQualifiers=False)[
        "RegisteredOrganization"]["qualifiers"])
    if len(mappings) != 2:
        raise Abandoned("the profiles cannot be read without their value maps")
    # The standard command-line client reads the same qualifiers: its dump of the exchange holds the class.
    shown = subprocess.run(["wbemcli", "gc", "-dx", "http://root:%s@localhost:%s/%s:CIM_RegisteredProfile" % (
        PASSWORD, server.port, interop)], capture_output=True, text=True, timeout=60)
    answer = re.search(r"From server: (<\?xml.*?</CIM>)", shown.stdout + shown.stderr, re.S)
    try:
        organization = ValueMapping("CIM_RegisteredProfile", "RegisteredOrganization", {"qualifiers": {
            q.get("NAME"): [v.text or "" for v in q.iter("VALUE")]
            for q in ET.fromstring(answer.group(1)).findall(".//PROPERTY[@NAME='RegisteredOrganization']/QUALIFIER")}})
        check("wbemcli reads DMTF as organization 2", organization.tovalues("2") == "DMTF")
    except (AttributeError, ET.ParseError, ValueError) as e:
        check("wbemcli gc shows the value map of RegisteredOrganization (%s): %s" % (e, shown.stderr[-2000:]), False)

    # Every registered profile, its numbers in words.
    for path, cls, props in conn.enumerate_instances(interop, "CIM_RegisteredProfile"):
        try:
            org = mappings["RegisteredOrganization"].tovalues(props["RegisteredOrganization"])
            advertised = [mappings["AdvertiseTypes"].tovalues(v) for v in props["AdvertiseTypes"] or []]
        except ValueError as e:
            check(str(e), False)
            continue
        profiles.append((org, props["RegisteredName"], props["RegisteredVersion"], path))
        check("%s is advertised as %s" % (props["RegisteredName"], advertised), advertised == ["Other"])
        if org == "Other":
            check("an Other organization is named", props.get("OtherRegisteredOrganization"))
    check("the profiles are registered by DMTF: %s" % profiles,
          sum(1 for p in profiles if p[0] == "DMTF") >= 5)

    # The selected profile and its central instances, each readable.
    selected = [p for p in profiles if p[0] == "DMTF" and p[1] == "Ethernet Port"]
    if check("one DMTF Ethernet Port profile: %s" % profiles, len(selected) == 1):
        central = conn.associator_names(interop, selected[0][3], "CIM_ElementConformsToProfile", "ManagedElement")
        ports = conn.enumerate_instance_names(NS, "QARN_EthernetPort")
        check("the central instances are the Ethernet ports: %s" % central,
              ports and sorted(p.identity() for _, p in central) == sorted(p.identity() for p in ports))
        for ns, path in central:
            check("%s lives in %s" % (path, ns), ns == NS)
            check("%s reads" % path, conn.get_instance(NS, path)[0] == path.classname)
    for org, name, version, path in profiles:
        for ns, central_path in conn.associator_names(interop, path, "CIM_ElementConformsToProfile", "ManagedElement"):
            try:
                conn.get_instance(ns, central_path)
            except CIMError as e:
                check("central instance %s of %s reads: %s" % (central_path, name, e), False)

    # Every value of every value-mapped property that the provider's instances hold.
    declarations = {}

    def declaration(cls):
        if cls not in declarations:
            declarations[cls] = conn.get_class(NS, cls, LocalOnly=False, IncludeQualifiers=True)
        return declarations[cls]

    classes = [c.get("NAME") for c in conn.call(NS, "EnumerateClasses", '<IPARAMVALUE NAME="DeepInheritance">'
                                                 '<VALUE>TRUE</VALUE></IPARAMVALUE>').findall("CLASS")]
    # Every map declared, held or not: a client builds it whole, so one bad entry spoils every value. A
    # property the schema declares once carries the same map in every class that restates it.
    maps_by_name = {}  # lower-case property -> {(ValueMap, Values): [class, ...]}
    for cls in classes:
        for prop, decl in declaration(cls).items():
            if not value_mapped(decl):
                continue
            try:
                ValueMapping(cls, prop, decl)
            except ValueError as e:
                check(str(e), False)
            quals = decl["qualifiers"]
            maps_by_name.setdefault(prop.lower(), {}).setdefault(
                (tuple(quals.get("ValueMap") or ()), tuple(quals.get("Values") or ())), []).append(cls)
    for prop, variants in sorted(maps_by_name.items()):
        check("%s carries one map in every class: %s" % (prop, [sorted(c) for c in variants.values()]),
              len(variants) == 1 or prop in OVERRIDDEN_MAPS)

    if_types = {}  # "class.property" -> {value: name}
    texts = {}  # (class, property) -> {value: name}
    unmapped = set()  # "class.property" holding values a client cannot name
    for cls in classes:
        if not any(value_mapped(d) or p in SCHEMA_VALUE_MAPPED for p, d in declaration(cls).items()):
            continue
        for path, own_class, props in conn.enumerate_instances(NS, cls):
            for prop, decl in declaration(own_class).items():
                if props.get(prop) in (None, []):
                    continue
                if not value_mapped(decl):
                    if prop in SCHEMA_VALUE_MAPPED and decl["type"] not in (None, "reference"):
                        unmapped.add("%s.%s" % (own_class, prop))
                    continue
                try:
                    vm = ValueMapping(own_class, prop, decl)
                    for v in props[prop] if isinstance(props[prop], list) else [props[prop]]:
                        text = vm.tovalues(v)
                        mapped += 1
                        texts.setdefault((own_class, prop), {})[v] = text
                        if prop.lower() == "protocoliftype":
                            if_types.setdefault("%s.%s" % (own_class, prop), {})[v] = text
                except ValueError as e:
                    check(str(e), False)
    check("values of value-mapped properties were mapped (%d)" % mapped, mapped > 100)
    check("instances hold values of properties declared without ValueMap and Values: %s" % sorted(unmapped),
          not unmapped)
    for where, names in sorted(if_types.items()):
        check("%s names its interface types: %s" % (where, names),
              all(IF_TYPE_NAMES.get(v) == text for v, text in names.items()))
    for (cls, prop), wanted in sorted(KNOWN_TEXTS.items()):
        check("%s.%s reads %s: %s" % (cls, prop, wanted, texts.get((cls, prop))), texts.get((cls, prop)) == wanted)
    # Each class keeps its own spelling of the property, and every emitted type is seen somewhere.
    check("interface types are read on the endpoints: %s" % sorted(if_types),
          {"CIM_TCPProtocolEndpoint.ProtocolIfType", "CIM_IPProtocolEndpoint.ProtocolIFType",
           "CIM_LANEndpoint.ProtocolIFType"} <= set(if_types))
    check("every interface type the provider emits is read: %s" % if_types,
          set(IF_TYPE_NAMES) == {v for names in if_types.values() for v in names})

    # A PropertyList narrows the properties, never the name: every path keeps all its keys.
    for ns, cls, wanted in ((NS, "QARN_EthernetPort", ["Speed"]), (NS, "QARN_EthernetPort", ["DeviceID", "Speed"]),
                            (interop, "CIM_RegisteredProfile", ["RegisteredVersion"])):
        named = sorted(p.identity() for p in conn.enumerate_instance_names(ns, cls))
        listed = conn.enumerate_instances(ns, cls, wanted)
        check("%s %s: the names of the instances stay whole: %s" % (cls, wanted, [p for p, _, _ in listed]),
              named and sorted(p.identity() for p, _, _ in listed) == named)
        for path, _, props in listed:
            check("%s %s: only the asked properties: %s" % (cls, wanted, sorted(props)), sorted(props) == sorted(wanted))
        if listed:
            try:
                conn.get_instance(ns, listed[0][0])
            except CIMError as e:
                check("%s %s: a listed name reads: %s" % (cls, wanted, e), False)
    if selected:
        ports = conn.associators(interop, selected[0][3], "CIM_ElementConformsToProfile", ["Speed"])
        named = sorted(p.identity() for p in conn.enumerate_instance_names(NS, "QARN_EthernetPort"))
        check("associated ports keep their names: %s" % [p for p, _, _ in ports],
              named and sorted(p.identity() for p, _, _ in ports) == named)
        check("and carry the asked properties only", all(sorted(props) == ["Speed"] for _, _, props in ports))
except Abandoned as e:
    check(str(e), False)
finally:
    stopped = server.stop()
check("the server stopped cleanly", stopped)
if failures:
    sys.stdout.write(open(server.log).read()[-4000:])
shutil.rmtree(server.work)
print("%d registered profiles, %d values of value-mapped properties mapped" % (len(profiles), mapped))
for f in failures:
    print("FAILED: " + f)
sys.exit(1 if failures else 0)
