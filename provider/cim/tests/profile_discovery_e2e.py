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
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

sys.dont_write_bytecode = True  # nothing of a test lands in the source tree
from cim_xml_client import INTEROP_CANDIDATES, NS, CIMError, Connection, ValueMapping, value_mapped  # noqa: E402,E501
from dmtf_schema import Schema  # noqa: E402
from host_server import HostServer  # noqa: E402
from script_checks import check, failures  # noqa: E402

PASSWORD = "pwroot"


class Abandoned(Exception):
    """A failure after which the rest of the discovery cannot run."""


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
# Properties whose map the DMTF schema gives differently in different classes: each class may declare its own.
OVERRIDDEN_MAPS = Schema().overridden_names
# The interface types the provider emits, and the names a client must read for them.
IF_TYPE_NAMES = {"6": "Ethernet CSMA/CD", "117": "Gigabit Ethernet", "4096": "IPv4", "4097": "IPv6", "4111": "TCP"}
# Values whose meaning the provider fixes, and the texts a client must read for them.
KNOWN_TEXTS = {("QARN_DiagnosticServiceCapabilities", "SupportedAdditionalParameterTypes"): {"1": "string", "5": "uint32"}}


profiles, mapped = [], 0
server = HostServer(sys.argv[1:6], {"root": PASSWORD}, "qvu-profiles-e2e-")
try:
    if not server.port:
        raise Abandoned("the server did not start")
    conn = Connection(server.port, "root", PASSWORD)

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
