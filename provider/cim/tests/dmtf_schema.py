"""The DMTF schema's value maps (testdata/dmtf-cim-2.49-valuemaps.json) beside the provider's class declarations.

The file holds the ValueMap and Values qualifiers of the DMTF CIM Schema 2.49.0 for the DMTF classes the
provider's classes derive from, with their ancestors. A class lists only what it declares or overrides;
the rest is found by walking its superclasses. A Values list without a ValueMap means 0, 1, 2, ...
"""
import glob
import json
import os
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
SCHEMA_FILE = os.path.join(HERE, "testdata", "dmtf-cim-2.49-valuemaps.json")

# The DMTF class each of the provider's own classes extends where its declaration names no superclass
# (the declarations keep the provider's own properties and restate the inherited ones they fill).
PROVIDER_PARENTS = {
    "QARN_APIService": "CIM_Service",
    "QARN_DriverParamCfgService": "CIM_Service",
    "QARN_FCConfigurationService": "CIM_Service",
    "QARN_OOBManagementService": "CIM_Service",
    "QARN_PhysicalPortConfigurationService": "CIM_Service",
    "QARN_iSCSIConfigurationService": "CIM_iSCSIConfigurationService",
    "QARN_OOBManagementServiceCapabilities": "CIM_EnabledLogicalElementCapabilities",
    "QARN_DriverParameterSettings": "CIM_SettingData",
    "QARN_LogicalIdentity": "CIM_LogicalIdentity",
    "QARN_SCSIProtocolController": "CIM_SCSIProtocolController",
    "QARN_SCSIProtocolEndpoint": "CIM_SCSIProtocolEndpoint",
    "QARN_iSCSIInitiatorProtocolEndpoint": "CIM_iSCSIProtocolEndpoint",
    "QARN_iSCSITargetProtocolEndpoint": "CIM_iSCSIProtocolEndpoint",
    "QARN_iSCSISession": "CIM_iSCSISession",
    "QARN_iSCSIDiscoveryPortalGroup": "CIM_SystemSpecificCollection",
}

# Value-mapped properties no DMTF ancestor of the class declares, and why the class has them.
OWN_MAPS = {
    ("CIM_ElementSettingData", "IsMinimum"): "the association's bounds flags, which the 2.49 class does not have",
    ("CIM_ElementSettingData", "IsMaximum"): "the association's bounds flags, which the 2.49 class does not have",
    ("QARN_DiagnosticServiceCapabilities", "SupportedAdditionalParameterTypes"):
        "the types of the diagnostic's additional parameters, a property of the provider's capabilities class",
    ("QARN_SCSIProtocolController", "ProtocolIfType"):
        "the controller's interface type, which the provider adds to the DMTF protocol controller",
    ("QARN_DiagnosticSetting", "AdditionalParameters"):
        "the names of the parameters a diagnostic run takes beside its setting, the only ones the setting keeps",
    ("QARN_ISCSIConfigIPv6Address", "PrefixLength"):
        "an iface's IPv6 prefix length, 0 to 128 or all ones for none: the domain the provider reads it in",
    ("QARN_iSCSIFaceInfo", "IPCategory"): "how an iface gets its address: none, DHCP or static",
    ("QARN_iSCSIFaceInfo", "ModifiedState"): "what SetGeneralConfiguration does with an iface: nothing, update, create, delete",
    ("QARN_iSCSIFaceInfo", "VLAN_ID"): "an iface's VLAN: untagged, an 802.1Q VLAN id, or all ones for the iface's own",
    ("QARN_iSCSIFaceInfo", "IFACE_NUM"): "an iface's number as open-iscsi keeps it (a signed 32-bit number), or all ones for none",
    ("QARN_ISCSIGeneralConfig", "MTU"): "the device's MTU: the interface's own, a frame size an IP length field carries, or unknown",
    ("QARN_ISCSIGeneralConfig", "VlanID"): "the device's VLAN: untagged, an 802.1Q VLAN id, or all ones for none",
    ("QARN_iSCSIBootSettingData", "IPMode"):
        "the boot block's address mode: IPv4 or IPv6 in the 2048-byte layout, the 1024-byte layout's IPv4 only",
}

# Properties the schema value-maps that a class declares without the map, and why.
UNMAPPED = {
    ("QARN_SCSIProtocolController", "NameFormat"):
        "the controller gives its name format as text (\"iSCSI Name\"), where the schema has a number that a map "
        "of numbers would read; a text property cannot carry that map",
}


def numbered(value_map, values):
    """The (ValueMap, Values) pair with the implicit 0, 1, 2, ... spelled out."""
    if value_map is None and values is not None:
        value_map = [str(i) for i in range(len(values))]
    return (list(value_map or []), None if values is None else list(values))


def qualifiers(element):
    found = {}
    for q in element.findall("QUALIFIER"):
        array = q.find("VALUE.ARRAY")
        found[q.get("NAME")] = [v.text or "" for v in array.findall("VALUE")] if array is not None else q.findtext("VALUE")
    return found


class Schema:
    def __init__(self, path=SCHEMA_FILE):
        with open(path, encoding="utf-8") as f:
            self.classes = json.load(f)["classes"]
        self.lower = {name.lower(): name for name in self.classes}
        # Property names whose map differs from one DMTF class to another (a subclass overriding it,
        # or unrelated classes that each define a property of that name).
        maps = {}
        for c in self.classes.values():
            for p, quals in c["properties"].items():
                maps.setdefault(p.lower(), set()).add(
                    repr(numbered(quals.get("ValueMap"), quals.get("Values"))))
        self.overridden_names = {p for p, variants in maps.items() if len(variants) > 1}

    def ancestry(self, cls, declared_superclass):
        """The classes from `cls` up to the root: the schema's own chain for a DMTF class, the declaration's
        superclass (or PROVIDER_PARENTS) for one of the provider's."""
        chain, seen = [], set()
        nxt = cls
        while nxt and nxt.lower() not in seen:
            seen.add(nxt.lower())
            chain.append(nxt)
            known = self.lower.get(nxt.lower())
            if known:
                nxt = self.classes[known].get("superclass")
            else:
                nxt = declared_superclass(nxt) or PROVIDER_PARENTS.get(nxt)
        return chain

    def value_map(self, chain, prop):
        """(DMTF class, (ValueMap, Values)) of the first class in `chain` that maps `prop`, or (None, None)."""
        for cls in chain:
            known = self.lower.get(cls.lower())
            if not known:
                continue
            for name, quals in self.classes[known]["properties"].items():
                if name.lower() == prop.lower():
                    return known, numbered(quals.get("ValueMap"), quals.get("Values"))
        return None, None


class Declarations:
    """The provider's class declarations (provider/classes/*.xml)."""

    def __init__(self, folder):
        self.classes = {}
        for path in sorted(glob.glob(os.path.join(folder, "*.xml"))):
            root = ET.parse(path).getroot()
            self.classes[root.get("NAME")] = root

    def superclass(self, cls):
        root = self.classes.get(cls)
        return root.get("SUPERCLASS") if root is not None else None

    def properties(self, cls):
        """(name, type, ValueMap/Values pair or None) of each property the class declares."""
        for p in self.classes[cls]:
            if p.tag.startswith("PROPERTY"):
                q = qualifiers(p)
                mapped = "ValueMap" in q or "Values" in q
                yield p.get("NAME"), p.get("TYPE"), numbered(q.get("ValueMap"), q.get("Values")) if mapped else None
