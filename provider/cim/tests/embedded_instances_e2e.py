#!/usr/bin/env python3
"""Embedded instances both ways through the real cimserver on the default host, and answers every client reads.

usage: embedded_instances_e2e.py TEST_SERVER PROVIDER HXSIM HOST_XML SIM_BIN

A CIM-XML client of its own sends the methods' embedded-instance arguments in the forms standard
clients use: the instance's escaped text in a PARAMVALUE marked EmbeddedObject="instance" (arrays
as VALUE.ARRAY), the older EMBEDDEDOBJECT spelling, an INSTANCE element as the typed value, and the
plain string. Each form of the same content has the same effect; an argument of a form no method
can read is refused with a description. Answers mark what their declarations say are embedded
instances (properties, arrays, output parameters), wbemcli reads the same answers, and a
refused ServiceAPI call answers a form wbemcli reads.
"""
import base64
import shutil
import subprocess
import sys
import time
import urllib.request
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape, quoteattr

sys.dont_write_bytecode = True  # nothing of a test lands in the source tree
from host_server import HostServer  # noqa: E402

USERS = {"root": "pwroot", "viewer": "pwviewer"}
NS = "root/zezudevar"
SYSTEM = [("SystemCreationClassName", "CIM_ComputerSystem"), ("SystemName", None)]  # the server's host name
SYSTEM_NAME = [None]
failures = []
passes = [0]


def check(what, cond, detail=""):
    if cond:
        passes[0] += 1
    else:
        failures.append(what + ((": " + detail[:3000]) if detail else ""))
    return cond


class CIMError(Exception):
    def __init__(self, code, description):
        super().__init__("CIM error %d: %s" % (code, description))
        self.code, self.description = code, description


def instance_name(cls, keys):
    keys = [(k, SYSTEM_NAME[0] if v is None else v) for k, v in keys]
    return '<INSTANCENAME CLASSNAME=%s>%s</INSTANCENAME>' % (quoteattr(cls), "".join(
        '<KEYBINDING NAME=%s><KEYVALUE VALUETYPE="string">%s</KEYVALUE></KEYBINDING>' % (quoteattr(k), escape(v))
        for k, v in keys))


def service(cls, name):
    return cls, [("CreationClassName", cls), ("Name", name)] + SYSTEM


def reference(name, cls, keys):
    return '<PARAMVALUE NAME="%s" PARAMTYPE="reference"><VALUE.REFERENCE>%s</VALUE.REFERENCE></PARAMVALUE>' % (
        name, instance_name(cls, keys))


def embedded(name, texts, form="EmbeddedObject"):
    """A parameter declared EmbeddedInstance as a standard client sends it."""
    values = "".join("<VALUE>%s</VALUE>" % escape(t) for t in texts) if isinstance(texts, list) else None
    body = "<VALUE.ARRAY>%s</VALUE.ARRAY>" % values if values is not None else "<VALUE>%s</VALUE>" % escape(texts)
    if form == "plain":
        return '<PARAMVALUE NAME="%s" PARAMTYPE="string">%s</PARAMVALUE>' % (name, body)
    if form == "element":  # the instance itself as the typed value
        return '<PARAMVALUE NAME="%s">%s</PARAMVALUE>' % (name, texts)
    return '<PARAMVALUE NAME="%s" PARAMTYPE="string" %s="instance">%s</PARAMVALUE>' % (name, form, body)


class Connection:
    def __init__(self, port):
        self.url = "http://localhost:%s/cimom" % port
        self.auth = "Basic " + base64.b64encode(("root:" + USERS["root"]).encode()).decode()

    def post(self, method, call):
        body = ('<?xml version="1.0" encoding="utf-8"?><CIM CIMVERSION="2.0" DTDVERSION="2.0">'
                '<MESSAGE ID="1" PROTOCOLVERSION="1.0"><SIMPLEREQ>%s</SIMPLEREQ></MESSAGE></CIM>' % call)
        req = urllib.request.Request(self.url, data=body.encode(), method="POST", headers={
            "Content-Type": 'application/xml; charset="utf-8"', "CIMOperation": "MethodCall",
            "CIMMethod": method, "CIMObject": NS.replace("/", "%2F"), "Authorization": self.auth})
        return urllib.request.urlopen(req, timeout=120).read().decode()

    def invoke(self, target, method, params=""):
        """(return value, {name: (PARAMVALUE element)}, answer text); raises CIMError."""
        cls, keys = target
        nspath = "".join("<NAMESPACE NAME=%s/>" % quoteattr(n) for n in NS.split("/"))
        text = self.post(method, '<METHODCALL NAME="%s"><LOCALINSTANCEPATH><LOCALNAMESPACEPATH>%s</LOCALNAMESPACEPATH>'
                                 '%s</LOCALINSTANCEPATH>%s</METHODCALL>' % (method, nspath, instance_name(cls, keys), params))
        answer = ET.fromstring(text).find(".//METHODRESPONSE")
        error = answer.find("ERROR")
        if error is not None:
            raise CIMError(int(error.get("CODE")), error.get("DESCRIPTION", ""))
        ret = answer.find("RETURNVALUE")
        return (int(ret.find("VALUE").text) if ret is not None else None,
                {p.get("NAME"): p for p in answer.findall("PARAMVALUE")}, text)

    def intrinsic(self, method, params):
        nspath = "".join("<NAMESPACE NAME=%s/>" % quoteattr(n) for n in NS.split("/"))
        text = self.post(method, '<IMETHODCALL NAME="%s"><LOCALNAMESPACEPATH>%s</LOCALNAMESPACEPATH>%s</IMETHODCALL>'
                         % (method, nspath, params))
        answer = ET.fromstring(text).find(".//IMETHODRESPONSE")
        error = answer.find("ERROR")
        if error is not None:
            raise CIMError(int(error.get("CODE")), error.get("DESCRIPTION", ""))
        return answer.find("IRETURNVALUE")

    def get_instance(self, cls, keys):
        return self.intrinsic("GetInstance", '<IPARAMVALUE NAME="InstanceName">%s</IPARAMVALUE>' % instance_name(cls, keys))


def texts_of(param):
    """The VALUE texts of a PARAMVALUE or PROPERTY(.ARRAY): one text, or a list for an array."""
    array = param.find("VALUE.ARRAY")
    if array is not None:
        return [v.text or "" for v in array.findall("VALUE")]
    value = param.find("VALUE")
    return None if value is None else value.text or ""


def properties(instance_text):
    """{name: value text or list} of an instance's CIM-XML text, nested instances as their texts."""
    inst = ET.fromstring(instance_text)
    return {p.get("NAME"): texts_of(p) for p in inst if p.tag in ("PROPERTY", "PROPERTY.ARRAY")}


def wait_for_job(conn, job_param):
    """The job's final JobState, ErrorCode, ErrorDescription and JobStatus."""
    job = next(job_param.iter("INSTANCENAME"))
    keys = [(k.get("NAME"), k.find("KEYVALUE").text) for k in job.findall("KEYBINDING")]
    for _ in range(600):
        props = {p.get("NAME"): texts_of(p) for p in conn.get_instance("CIM_ConcreteJob", keys).find("INSTANCE")}
        if props.get("JobState") in ("7", "10"):
            return props
        time.sleep(0.05)
    return props


def wbemcli(port, user, op, target, *args):
    url = "http://%s:%s@localhost:%s/" % (user, USERS[user], port)
    argv = ["/usr/bin/wbemcli", op, url + target] + list(args)
    r = subprocess.run(argv, env={"PATH": "/usr/bin:/bin"}, capture_output=True, text=True, timeout=120)
    return r.returncode, r.stdout + r.stderr


def wbem_keys(keys):
    return ",".join('%s="%s"' % (k, SYSTEM_NAME[0] if v is None else v) for k, v in keys)


ROLES = service("CIM_RoleBasedAuthorizationService", "RoleBasedAuthorizationService")
FC = service("QARN_FCConfigurationService", "FCoEConfigurationService")
PORTS = service("QARN_PhysicalPortConfigurationService", "PhysicalPortConfigurationService")
DRIVERS = service("QARN_DriverParamCfgService", "DriverParamCfgService")
FCOE = ("QARN_PortController", [("CreationClassName", "QARN_PortController"), ("DeviceID", "5:0:0:vyx2fc_eth4")] + SYSTEM)


def role_privileges(conn):
    """{role name: its privilege text} as ShowRoles lists them."""
    ret, out, text = conn.invoke(ROLES, "ShowRoles")
    check("ShowRoles answers 0", ret == 0, text)
    check("ShowRoles marks Roles and Privileges as embedded instances",
          out["Roles"].get("EmbeddedObject") == "instance" and out["Privileges"].get("EmbeddedObject") == "instance", text)
    names = [properties(t)["Name"] for t in texts_of(out["Roles"])]
    return dict(zip(names, texts_of(out["Privileges"])))


def activities(privilege_text):
    p = properties(privilege_text)
    return p.get("Activities"), p.get("ActivityQualifiers"), p.get("PrivilegeGranted")


def modify_role(conn, role, privileges_param):
    role_ref = reference("Role", "CIM_Role", [("CreationClassName", "CIM_Role"), ("Name", role)])
    return conn.invoke(ROLES, "ModifyRole", role_ref + privileges_param)


def check_modify_role(conn):
    before = role_privileges(conn)
    wanted, original = before["Role:2"], before["Role:3"]
    check("Role:2 and Role:3 start with different privileges", activities(wanted) != activities(original))
    for form in ("EmbeddedObject", "EMBEDDEDOBJECT", "plain"):
        ret, _, text = modify_role(conn, "Role:3", embedded("Privileges", [wanted], form))
        check("ModifyRole with the privileges in the %s form answers 0" % form, ret == 0, text)
        now = role_privileges(conn)["Role:3"]
        check("ModifyRole with the privileges in the %s form gives Role:3 Role:2's privileges" % form,
              activities(now) == activities(wanted), now)
        modify_role(conn, "Role:3", embedded("Privileges", [original], "plain"))
        check("Role:3's privileges are put back", activities(role_privileges(conn)["Role:3"]) == activities(original))
    # Given, but in no form an instance arrives in: refused, with the parameter named; unchanged.
    for params, what in (('<PARAMVALUE NAME="Privileges" PARAMTYPE="uint16"><VALUE.ARRAY><VALUE>5</VALUE>'
                          '</VALUE.ARRAY></PARAMVALUE>', "numbers"),
                         (embedded("Privileges", wanted), "one instance for the array")):
        try:
            ret, _, text = modify_role(conn, "Role:3", params)
            check("ModifyRole with privileges given as %s is refused, not answered %s" % (what, ret), False, text)
        except CIMError as e:
            check("ModifyRole with privileges given as %s is refused as an invalid parameter, saying which" % what,
                  e.code == 4 and "Privileges" in e.description and "CIM_Privilege" in e.description, str(e))
    try:
        modify_role(conn, "Role:3", embedded("Privileges", ["<INSTANCE CLASSNAME="]))
        check("a malformed embedded privilege is refused", False)
    except CIMError as e:
        check("a malformed embedded privilege is refused as an invalid parameter with a description",
              e.code == 4 and "embedded instance" in e.description, str(e))
    check("refusals leave Role:3 as it was", activities(role_privileges(conn)["Role:3"]) == activities(original))


def check_configuration_methods(conn):
    # FC: the getter's answer given back, in every form, answers what the plain string answers
    # (the adapter's own answer: the simulated one refuses the change, 3), never 4.
    ret, out, text = conn.invoke(FC, "GetGeneralConfiguration", reference("FCoEDevice", *FCOE))
    current = out["CurrentConfiguration"]
    check("GetGeneralConfiguration marks CurrentConfiguration as an embedded instance",
          ret == 0 and current.get("EmbeddedObject") == "instance", text)
    config = texts_of(current)
    answers = {}
    for form in ("plain", "EmbeddedObject", "EMBEDDEDOBJECT", "element"):
        answers[form], _, text = conn.invoke(FC, "SetGeneralConfiguration", reference("FCoEDevice", *FCOE) +
                                             embedded("ConfigToBeApplied", config, form))
        check("FC SetGeneralConfiguration takes its getter's answer in the %s form" % form,
              answers[form] == answers["plain"] and answers[form] not in (4, None), text)

    # iSCSI: the getter's configuration (iface instances inside it) given back in both forms; each
    # job ends as the other does.
    iscsi = service("QARN_iSCSIConfigurationService", "iSCSIConfigurationService")
    device = reference("iSCSIDevice", "QARN_PortController",
                       [("CreationClassName", "QARN_PortController"), ("DeviceID", "5:0:0:vyx2i_eth4")] + SYSTEM)
    ret, out, text = conn.invoke(iscsi, "GetGeneralConfiguration", device)
    current = out["CurrentConfiguration"]
    check("iSCSI GetGeneralConfiguration marks CurrentConfiguration", ret == 0 and current.get("EmbeddedObject") == "instance", text)
    config = texts_of(current)
    files = [p for p in ET.fromstring(config) if p.get("NAME") == "iSCSIFileInfo"]
    check("the iSCSI configuration's ifaces are marked as embedded instances",
          len(files) == 1 and files[0].get("EmbeddedObject") == "instance" and len(texts_of(files[0])) > 0, config)
    ends = {}
    for form in ("EmbeddedObject", "plain"):
        ret, out, text = conn.invoke(iscsi, "SetGeneralConfiguration", device + embedded("ConfigToBeApplied", config, form))
        if check("iSCSI SetGeneralConfiguration takes its getter's answer in the %s form (answered %s)" % (form, ret),
                 ret == 4096, text):
            job = wait_for_job(conn, out["Job"])
            ends[form] = (job.get("JobState"), job.get("ErrorCode"))
    check("iSCSI SetGeneralConfiguration ends alike in both forms", len(set(ends.values())) == 1, str(ends))

    # LLDP and DCBX on both ports, the driver settings: each job ends as the same content given as a
    # plain string ends.
    port_keys = lambda tag: [("CreationClassName", "QARN_PhysicalPort"), ("Tag", tag)]
    for tag in ("5#0#0", "5#0#1"):
        port = reference("PhysicalPort", "QARN_PhysicalPort", port_keys(tag))
        for getter, setter in (("GetCurrentLLDPConfig", "SetLLDPConfig"), ("GetCurrentDCBXConfig", "SetDCBXConfig")):
            ret, out, text = conn.invoke(PORTS, getter, port)
            check("%s on %s marks CurrentConfiguration" % (getter, tag),
                  ret == 0 and out["CurrentConfiguration"].get("EmbeddedObject") == "instance", text)
            config = texts_of(out["CurrentConfiguration"])
            if setter == "SetDCBXConfig":
                table = [p for p in ET.fromstring(config) if p.get("NAME") == "admin_priority_app"]
                check("the DCBX configuration's priority table on %s is marked as embedded instances" % tag,
                      len(table) == 1 and table[0].get("EmbeddedObject") == "instance", config)
            ends = {}
            for form in ("EmbeddedObject", "plain"):
                ret, out2, text = conn.invoke(PORTS, setter, port + embedded("ConfigToBeApplied", config, form))
                if check("%s on %s takes the configuration in the %s form (answered %s)" % (setter, tag, form, ret),
                         ret == 4096, text):
                    job = wait_for_job(conn, out2["Job"])
                    ends[form] = (job.get("JobState"), job.get("ErrorCode"))
            check("%s on %s ends alike in both forms" % (setter, tag), len(set(ends.values())) == 1, str(ends))

    settings_keys = [("InstanceID", "QARN_DriverParameterSettings_5:0:0:vyx2nd")]
    inst = conn.get_instance("QARN_DriverParameterSettings", settings_keys).find("INSTANCE")
    prop = [p for p in inst if p.get("NAME") == "DriverSettings"][0]
    check("DriverSettings is marked as an array of embedded instances", prop.get("EmbeddedObject") == "instance",
          ET.tostring(prop, encoding="unicode"))
    setting_texts = texts_of(prop)
    check("each of DriverSettings is an instance text", all(ET.fromstring(t).tag == "INSTANCE" for t in setting_texts))
    # The instance the getter returned, given back whole (its settings as embedded instances).
    outer = ('<INSTANCE CLASSNAME="QARN_DriverParameterSettings"><PROPERTY.ARRAY NAME="DriverSettings" TYPE="string" '
             'EmbeddedObject="instance"><VALUE.ARRAY>%s</VALUE.ARRAY></PROPERTY.ARRAY></INSTANCE>'
             % "".join("<VALUE>%s</VALUE>" % escape(t.replace("CurrenValue", "CurrentValue")) for t in setting_texts))
    driver = reference("Driver", "CIM_SoftwareIdentity", [("InstanceID", "Network Controller Driver vyx2nd 5:0:0:vyx2nd")])
    options = '<PARAMVALUE NAME="Options" PARAMTYPE="uint16"><VALUE.ARRAY><VALUE>2</VALUE></VALUE.ARRAY></PARAMVALUE>'
    for form in ("EmbeddedObject", "plain"):
        ret, out, text = conn.invoke(DRIVERS, "ModifyDriverSettings", driver + embedded("Settings", outer, form) + options)
        if check("ModifyDriverSettings takes its settings in the %s form (answered %s)" % (form, ret), ret == 4096, text):
            job = wait_for_job(conn, out["Job"])
            check("the driver job given the current settings in the %s form completes" % form,
                  job.get("JobState") == "7", str(job))


def check_refused_driver_values(conn):
    """A value the device refuses ends the job with 22 and says which setting and why, in texts
    without line ends."""
    driver = reference("Driver", "CIM_SoftwareIdentity", [("InstanceID", "Network Controller Driver vyx2nd 5:0:0:vyx2nd")])
    options = '<PARAMVALUE NAME="Options" PARAMTYPE="uint16"><VALUE.ARRAY><VALUE>2</VALUE></VALUE.ARRAY></PARAMVALUE>'
    for name, value, words in (("JumboPacket", 4600, ["JumboPacket", "4600", "step 500"]),
                               ("JumboPacket", 1000, ["JumboPacket", "1000", "1500 to 9500"]),
                               ("NoSuchSetting", 1, ["NoSuchSetting"])):
        setting = ('<INSTANCE CLASSNAME="QARN_DriverSettingInt"><PROPERTY NAME="InstanceID" TYPE="string"><VALUE>%s</VALUE>'
                   '</PROPERTY><PROPERTY NAME="CurrentValue" TYPE="uint32"><VALUE>%d</VALUE></PROPERTY></INSTANCE>' % (name, value))
        outer = ('<INSTANCE CLASSNAME="QARN_DriverParameterSettings"><PROPERTY.ARRAY NAME="DriverSettings" TYPE="string">'
                 '<VALUE.ARRAY><VALUE>%s</VALUE></VALUE.ARRAY></PROPERTY.ARRAY></INSTANCE>' % escape(setting))
        ret, out, text = conn.invoke(DRIVERS, "ModifyDriverSettings", driver + embedded("Settings", outer) + options)
        if not check("ModifyDriverSettings with %s %d starts its job" % (name, value), ret == 4096, text):
            continue
        job = wait_for_job(conn, out["Job"])
        what = "the job refusing %s %d" % (name, value)
        check(what + " ends failed with error 22", job.get("JobState") == "10" and job.get("ErrorCode") == "22", str(job))
        for prop in ("JobStatus", "ErrorDescription"):
            t = job.get(prop) or ""
            check("%s says which setting and why in its %s" % (what, prop), all(w in t for w in words), str(job))
            check("%s has no line end in its %s" % (what, prop), "\r" not in t and "\n" not in t, repr(t))


def check_answers(conn, port):
    # Property arrays holding instances: marked for clients that name themselves, the texts
    # alone for wbemcli, which refuses the attribute there.
    inst = conn.get_instance("QARN_PhysicalPort", [("CreationClassName", "QARN_PhysicalPort"), ("Tag", "5#0#0")])
    tables = [p for p in inst.find("INSTANCE") if p.get("NAME") in ("local_priority_app_table", "remote_priority_app_table")]
    check("both priority tables are marked as embedded instances",
          len(tables) == 2 and all(p.get("EmbeddedObject") == "instance" for p in tables))
    for p in tables:
        for t in texts_of(p):
            check("a priority table entry is an instance of its class",
                  ET.fromstring(t).get("CLASSNAME") == "QARN_DcbxAdminPriorityAppTable", t)
    system = wbem_keys(SYSTEM)
    settings = 'root/zezudevar:QARN_DriverParameterSettings.InstanceID="QARN_DriverParameterSettings_5:0:0:vyx2nd"'
    rc, out = wbemcli(port, "root", "gi", settings)
    check("wbemcli reads the driver settings", rc == 0 and "DriverSettings=" in out and "JumboPacket" in out, out)
    rc, out = wbemcli(port, "root", "gi", 'root/zezudevar:QARN_PhysicalPort.CreationClassName="QARN_PhysicalPort",Tag="5#0#0"')
    check("wbemcli reads the physical port", rc == 0 and "local_priority_app_table=" in out, out)
    fc = 'root/zezudevar:QARN_FCConfigurationService.CreationClassName="QARN_FCConfigurationService",' \
         'Name="FCoEConfigurationService",' + system
    fcoe = 'QARN_PortController.CreationClassName="QARN_PortController",DeviceID="5:0:0:vyx2fc_eth4",' + system
    rc, out = wbemcli(port, "root", "cm", fc, "GetGeneralConfiguration.FCoEDevice=" + fcoe)
    check("wbemcli reads the FC configuration", rc == 0 and "QARN_FCGeneralConfig" in out, out)
    roles = 'root/zezudevar:CIM_RoleBasedAuthorizationService.CreationClassName="CIM_RoleBasedAuthorizationService",' \
            'Name="RoleBasedAuthorizationService",' + system
    rc, out = wbemcli(port, "root", "cm", roles, "ShowRoles")
    check("wbemcli reads the roles", rc == 0 and "ShowRoles: 0" in out and "CIM_Privilege" in out, out)

    # A refused ServiceAPI call: the return value typed as declared, the null outputs not sent;
    # wbemcli reads it (it ended with signal 11 on PARAMVALUEs without a value).
    api = service("QARN_APIService", "APIService")
    viewer = Connection(port)
    viewer.auth = "Basic " + base64.b64encode(("viewer:" + USERS["viewer"]).encode()).decode()
    ret, out, text = viewer.invoke(api, "ServiceAPI", '<PARAMVALUE NAME="Number" PARAMTYPE="uint16"><VALUE>167</VALUE></PARAMVALUE>')
    check("a viewer's ServiceAPI 167 is refused with 4 and no outputs", ret == 4 and not out, text)
    check("the refusal's return value is a uint32", '<RETURNVALUE PARAMTYPE="uint32">' in text, text)
    target = 'root/zezudevar:QARN_APIService.CreationClassName="QARN_APIService",Name="APIService",' + system
    for number in ("1", "167", "191"):
        rc, out = wbemcli(port, "viewer", "cm", target, "ServiceAPI.Number=" + number)
        check("wbemcli reads a viewer's ServiceAPI %s" % number, rc == 0 and "ServiceAPI: " in out, "rc %d: %s" % (rc, out))

    # Every class an EmbeddedInstance qualifier names is declared.
    classes = conn.intrinsic("EnumerateClasses", '<IPARAMVALUE NAME="DeepInheritance"><VALUE>TRUE</VALUE></IPARAMVALUE>')
    declared = {c.get("NAME") for c in classes.findall("CLASS")}
    named = {q.find("VALUE").text for q in classes.iter("QUALIFIER") if q.get("NAME") == "EmbeddedInstance"}
    check("the EmbeddedInstance qualifiers name classes", "QARN_DriverSetting" in named and len(named) > 5, str(named))
    check("every class an EmbeddedInstance qualifier names is declared", named <= declared, str(named - declared))


def main():
    server = HostServer(sys.argv[1:], USERS, "qvu-embedded-e2e-")
    try:
        if not check("the server listens", server.port is not None):
            return
        conn = Connection(server.port)
        names = conn.intrinsic("EnumerateInstanceNames", '<IPARAMVALUE NAME="ClassName"><CLASSNAME NAME="CIM_ComputerSystem"/>'
                               '</IPARAMVALUE>')
        SYSTEM_NAME[0] = names.find("INSTANCENAME/KEYBINDING[@NAME='Name']/KEYVALUE").text
        check_modify_role(conn)
        check_configuration_methods(conn)
        check_refused_driver_values(conn)
        check_answers(conn, server.port)
    finally:
        if not server.stop():
            failures.append("the server did not stop cleanly")
        if failures:
            with open(server.log, errors="replace") as log:
                sys.stderr.write("--- server log (tail):\n" + log.read()[-4000:])
        shutil.rmtree(server.work)
    for f in failures:
        print("FAIL:", f)
    print("%d passed, %d failed" % (passes[0], len(failures)))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
