#!/usr/bin/env python3
"""The iSCSI configuration service through the real cimserver on a fresh default host.

usage: iscsi_service_e2e.py TEST_SERVER PROVIDER HXSIM HOST_XML SIM_BIN

TEST_SERVER (cim_test_server) starts and stops the build's cimserver as every other test does.

wbemcli adds and removes a static target; a small CIM-XML client logs in to the CHAP target and
out again (wbemcli cannot pass two references). Debian's iscsiadm, in a private mount namespace
over the simulated records, reads what the service wrote; the CHAP secret appears in no answer,
listing or server log.
"""
import base64
import os
import re
import shutil
import subprocess
import sys
import urllib.parse
import urllib.request
import xml.etree.ElementTree as ET

sys.dont_write_bytecode = True  # nothing of a test lands in the source tree
from host_server import HostServer  # noqa: E402

users = {"root": "pwroot", "nobody": "pwnobody"}

NS = "root/zezudevar"
DEVICE = "5:0:0:vyx2i_eth4"
IFACE = "vyx2i.02:a7:c3:5a:31:11_0"
SECURE = "iqn.2001-05.com.example:storage.secure"
SECRET = "sim-target-chap1"
ADDED = "iqn.2001-05.com.example:added"

failures = []


def check(what, cond):
    if not cond:
        failures.append(what)


def real_iscsiadm(*args):
    """Debian's iscsiadm over the simulated records; the machine's /etc/iscsi never changes."""
    script = r'''
r=$1; shift
mount -t tmpfs qvu-oracle /etc/iscsi
for d in nodes ifaces send_targets; do
  mkdir -p /etc/iscsi/$d
  [ -d "$r/var/lib/iscsi/$d" ] && mount --bind "$r/var/lib/iscsi/$d" /etc/iscsi/$d
done
mount -t tmpfs qvu-oracle-lock /run/lock
exec iscsiadm "$@"'''
    r = subprocess.run(["unshare", "-m", "sh", "-ec", script, "sh", root] + list(args),
                       capture_output=True, text=True, timeout=60)
    return r.stdout + r.stderr


def records():
    """Every file of open-iscsi's records (nodes, send-targets, iSNS, ifaces) with its bytes."""
    base = os.path.join(root, "var/lib/iscsi")
    files = {}
    for folder, _, names in os.walk(base):
        for name in names:
            path = os.path.join(folder, name)
            files[os.path.relpath(path, base)] = open(path, "rb").read() if not os.path.islink(path) else b"link"
    return files


def stand_in_iscsiadm(*args):
    """The simulated host's own iscsiadm, as an administrator would run it there."""
    env = dict(os.environ, QVU_SYSROOT=root, QVU_SIM_HOST=sys.argv[4])
    r = subprocess.run([os.path.join(sys.argv[5].split(":")[0], "iscsiadm")] + list(args), capture_output=True,
                       text=True, timeout=60, env=env)
    return r.returncode


server = HostServer(sys.argv[1:6], users, "qvu-iscsi-e2e-")
root, out_path = server.root, server.log
try:
    if not server.port:
        sys.exit("server did not start")
    port = server.port

    def url(user, obj):
        return "http://%s:%s@localhost:%s/%s" % (user, urllib.parse.quote(users[user]), port, obj)

    def wbemcli(*args, user="root"):
        r = subprocess.run(["wbemcli"] + list(args[:-1]) + [url(user, args[-1])], capture_output=True,
                           text=True, timeout=60)
        return r.stdout + r.stderr

    listing = wbemcli("ein", NS + ":QARN_iSCSIConfigurationService")
    names = listing.split()
    if len(names) != 1:
        sys.exit("no service: " + listing + open(out_path).read())
    check("one service instance: %s" % names, len(names) == 1)
    service = names[0].split("/", 1)[1]
    system = re.search(r'SystemName="([^"]*)"', service).group(1)

    def cm(call, user="root"):
        r = subprocess.run(["wbemcli", "cm", url(user, service), call], capture_output=True, text=True, timeout=60)
        return (r.stdout + r.stderr).strip()

    # Static targets: the real tool lists what the service adds and no longer what it removes.
    nodes = real_iscsiadm("-m", "node")
    answer = cm('AddStaticTarget.TargetName="%s",TargetAlias="a",Address="192.168.50.21",Socket=3260' % ADDED)
    check("AddStaticTarget answers 0: %s" % answer, answer.endswith("AddStaticTarget: 0"))
    listed = real_iscsiadm("-m", "node")
    check("real iscsiadm lists the added target: %s" % listed, "192.168.50.21:3260,1 %s" % ADDED in listed)
    shown = real_iscsiadm("-m", "node", "-T", ADDED, "-p", "192.168.50.21:3260")
    check("the node runs through the device's offload iface: %s" % shown, "iface.iscsi_ifacename = vyx2i." in shown)
    # qvucli lists eth4's targets from the records of its first iface: the added one is among them.
    port_nodes = real_iscsiadm("-m", "node", "-I", IFACE)
    check("the node is one of eth4's first iface: %s" % port_nodes, "node.name = %s\n" % ADDED in port_nodes)
    check("the new target is enumerated", ADDED + "t" in wbemcli("ein", NS + ":QARN_iSCSITargetProtocolEndpoint"))
    answer = cm('AddStaticTarget.TargetName="iqn.bad/../../etc",TargetAlias="a",Address="192.168.50.22",Socket=3260')
    check("a refused name answers 4: %s" % answer, answer.endswith("AddStaticTarget: 4"))
    check("a refused name leaves the records alone", real_iscsiadm("-m", "node") == listed)
    answer = cm('RemoveStaticTarget.TargetName="%s"' % ADDED)
    check("RemoveStaticTarget answers 0: %s" % answer, answer.endswith("RemoveStaticTarget: 0"))
    check("the real tool no longer knows it", real_iscsiadm("-m", "node") == nodes)
    answer = cm('AddStaticTarget.TargetName="%s",TargetAlias="a",Address="192.168.50.21",Socket=3260' % ADDED,
                user="nobody")
    check("a non-administrator is refused: %s" % answer, "CIM_ERR_ACCESS_DENIED" in answer)

    # Login and logout carry two references: a CIM-XML method call of our own.
    def keyed(cls, keys):
        bindings = "".join('<KEYBINDING NAME="%s"><KEYVALUE VALUETYPE="string">%s</KEYVALUE></KEYBINDING>' % kv
                           for kv in keys)
        return '<INSTANCENAME CLASSNAME="%s">%s</INSTANCENAME>' % (cls, bindings)

    def method(name, params):
        service_keys = [("CreationClassName", "QARN_iSCSIConfigurationService"),
                        ("Name", "iSCSIConfigurationService"),
                        ("SystemCreationClassName", "CIM_ComputerSystem"), ("SystemName", system)]
        values = ""
        for pname, ptype, value in params:
            if ptype == "reference":
                values += '<PARAMVALUE NAME="%s" PARAMTYPE="reference"><VALUE.REFERENCE>%s</VALUE.REFERENCE>' \
                          '</PARAMVALUE>' % (pname, keyed(*value))
            else:
                values += '<PARAMVALUE NAME="%s" PARAMTYPE="%s"><VALUE>%s</VALUE></PARAMVALUE>' % (pname, ptype, value)
        body = ('<?xml version="1.0" encoding="utf-8"?><CIM CIMVERSION="2.0" DTDVERSION="2.0">'
                '<MESSAGE ID="1" PROTOCOLVERSION="1.0"><SIMPLEREQ><METHODCALL NAME="%s"><LOCALINSTANCEPATH>'
                '<LOCALNAMESPACEPATH><NAMESPACE NAME="root"/><NAMESPACE NAME="zezudevar"/></LOCALNAMESPACEPATH>'
                '%s</LOCALINSTANCEPATH>%s</METHODCALL></SIMPLEREQ></MESSAGE></CIM>'
                % (name, keyed("QARN_iSCSIConfigurationService", service_keys), values))
        obj = NS + ":" + "QARN_iSCSIConfigurationService." + ",".join('%s="%s"' % kv for kv in service_keys)
        req = urllib.request.Request("http://localhost:%s/cimom" % port, data=body.encode(), method="POST", headers={
            "Content-Type": 'application/xml; charset="utf-8"', "CIMOperation": "MethodCall",
            "CIMMethod": name, "CIMObject": urllib.parse.quote(obj, safe=""),
            "Authorization": "Basic " + base64.b64encode(("root:" + users["root"]).encode()).decode()})
        text = urllib.request.urlopen(req, timeout=60).read().decode()
        value = ET.fromstring(text).find(".//METHODRESPONSE/RETURNVALUE/VALUE")
        return int(value.text) if value is not None else text

    def login(secret, persist="true", data_digest="false"):
        return method("LoginTarget", [
            ("Initiator", "reference", ("QARN_SCSIProtocolController", [("DeviceID", DEVICE)])),
            ("TargetPortal", "reference", ("CIM_TCPProtocolEndpoint", [("Name", "192.168.50.11_3260")])),
            ("AuthType", "uint8", 1), ("UseHeaderDigest", "boolean", "false"),
            ("UseDataDigest", "boolean", data_digest), ("EnableMPIO", "boolean", "false"),
            ("Persist", "boolean", persist), ("Username", "string", "qvu-initiator"),
            ("Password", "string", secret), ("ifaceFileName", "string", IFACE)])

    sessions = lambda: sorted(re.findall(r'InstanceID="(\d+)"', wbemcli("ein", NS + ":QARN_iSCSISession")))
    check("two sessions at start", sessions() == ["1", "2"])
    check("a wrong secret answers 3", login("wrong-secret") == 3)
    # The default host's distribution logs in without a data digest: asked for, it is a parameter
    # this host cannot take (4), refused before anything changes.
    unchanged = records()
    check("a data digest answers 4", login(SECRET, data_digest="true") == 4)
    check("the refused data digest changed no record", records() == unchanged)
    check("no session after the refusal", sessions() == ["1", "2"])
    check("the CHAP login answers 0", login(SECRET) == 0)
    check("the login adds session 3: %s" % sessions(), sessions() == ["1", "2", "3"])
    record = real_iscsiadm("-m", "node", "-T", SECURE, "-p", "192.168.50.11:3260")
    check("the record holds CHAP: %s" % record, "node.session.auth.authmethod = CHAP" in record)
    check("the record holds the user", "node.session.auth.username = qvu-initiator" in record)
    check("the record starts automatically", "node.startup = automatic" in record)
    check("its connection starts automatically", "node.conn[0].startup = automatic" in record)
    listings = "".join(wbemcli("ei", NS + ":" + cls) for cls in (
        "QARN_iSCSISession", "CIM_iSCSIConnection", "QARN_iSCSIInitiatorProtocolEndpoint",
        "QARN_iSCSITargetProtocolEndpoint", "CIM_TCPProtocolEndpoint", "QARN_iSCSIConfigurationService"))
    check("the listings name the new session", DEVICE + "i3" in listings)
    # A discovery of the secure target's portal while it is logged in: its record (CHAP, automatic
    # start, static) and every other record stay byte for byte; the discovery record is new.
    before = records()
    check("AddDiscoveryPortalGroup of the secure portal answers 0", method("AddDiscoveryPortalGroup", [
        ("Initiator", "reference", ("QARN_SCSIProtocolController", [("DeviceID", DEVICE)])),
        ("TargetAddress", "string", "192.168.50.11"), ("PortNumber", "uint16", 3260),
        ("IfaceFileName", "string", IFACE)]) == 0)
    after = records()
    changed = sorted(k for k in before if after.get(k) != before[k])
    check("no record changed by the discovery: %s" % changed, not changed)
    check("the discovery record is new", "send_targets/192.168.50.11,3260/st_config" in after)
    record = real_iscsiadm("-m", "node", "-T", SECURE, "-p", "192.168.50.11:3260")
    check("the secure record still holds CHAP: %s" % record, "node.session.auth.authmethod = CHAP" in record)
    check("the session stays: %s" % sessions(), sessions() == ["1", "2", "3"])
    check("no listing holds the secret", SECRET not in listings and "wrong-secret" not in listings)
    check("logout answers 0", method("LogoutTarget", [
        ("Session", "reference", ("QARN_iSCSISession", [("InstanceID", "3")]))]) == 0)
    check("the logout removes the session: %s" % sessions(), sessions() == ["1", "2"])
    # A login not meant to persist leaves the record to be started by hand, both start modes.
    check("the login without persistence answers 0", login(SECRET, "false") == 0)
    record = real_iscsiadm("-m", "node", "-T", SECURE, "-p", "192.168.50.11:3260")
    check("the record starts by hand: %s" % record,
          "node.startup = manual" in record and "node.conn[0].startup = manual" in record)
    for new_session in sorted(set(sessions()) - {"1", "2"}):
        check("its logout answers 0", method("LogoutTarget", [
            ("Session", "reference", ("QARN_iSCSISession", [("InstanceID", new_session)]))]) == 0)
    # The secure portal's discovery found only the record that was there, yet it is the port's
    # portal now: listed, and removed with its discovery record alone (the static record stays).
    secure_group = DEVICE + "_192.168.50.11_3260"
    secure_groups = wbemcli("ein", NS + ":QARN_iSCSIDiscoveryPortalGroup")
    check("the secure portal's group is listed: %s" % secure_groups, secure_group in secure_groups)
    secure_record = records()
    check("RemoveDiscoveryPortalGroup of the secure portal answers 0", method("RemoveDiscoveryPortalGroup", [
        ("DiscoveryPortal", "reference", ("QARN_iSCSIDiscoveryPortalGroup", [("InstanceID", secure_group)]))]) == 0)
    left = records()
    gone = sorted(k for k in set(secure_record) | set(left) if secure_record.get(k) != left.get(k))
    check("only the secure portal's discovery record went: %s" % gone,
          gone == ["send_targets/192.168.50.11,3260/st_config"])

    # Send-targets portals: a group removed and added back; the real tool reads the discovery record.
    group = DEVICE + "_192.168.50.10_3260"
    groups = lambda: wbemcli("ein", NS + ":QARN_iSCSIDiscoveryPortalGroup")
    check("the discovery group is listed: %s" % groups(), group in groups())
    remove = lambda: method("RemoveDiscoveryPortalGroup", [
        ("DiscoveryPortal", "reference", ("QARN_iSCSIDiscoveryPortalGroup", [("InstanceID", group)]))])
    # array1 is logged in (session 1) through a record the portal found: the removal is refused
    # and the session stays in every view, until it is logged out.
    array1 = real_iscsiadm("-m", "node", "-T", "iqn.2001-05.com.example:storage.array1")
    check("RemoveDiscoveryPortalGroup of a portal in use answers 3", remove() == 3)
    check("the group in use stays", group in groups())
    check("the session stays: %s" % sessions(), sessions() == ["1", "2"])
    check("array1's record stays", real_iscsiadm("-m", "node", "-T", "iqn.2001-05.com.example:storage.array1") == array1)
    check("array1's logout answers 0", method("LogoutTarget", [
        ("Session", "reference", ("QARN_iSCSISession", [("InstanceID", "1")]))]) == 0)
    check("RemoveDiscoveryPortalGroup answers 0", remove() == 0)
    check("the group is gone", group not in groups())
    check("the real tool lists no such portal", "192.168.50.10:3260 via sendtargets" not in
          real_iscsiadm("-m", "discoverydb"))
    check("AddDiscoveryPortalGroup answers 0", method("AddDiscoveryPortalGroup", [
        ("Initiator", "reference", ("QARN_SCSIProtocolController", [("DeviceID", DEVICE)])),
        ("TargetAddress", "string", "192.168.50.10"), ("PortNumber", "uint16", 3260),
        ("IfaceFileName", "string", IFACE)]) == 0)
    check("the group is back", group in groups())
    record = real_iscsiadm("-m", "discoverydb", "-t", "sendtargets", "-p", "192.168.50.10:3260")
    check("the real tool reads the send-targets record: %s" % record,
          "discovery.sendtargets.address = 192.168.50.10" in record)

    # A failed add changes nothing: port 2 reaches no array; the shared discovery record keeps the
    # CHAP keys an administrator gave it, and an IPv6 portal that answers nothing leaves no record.
    portal = ["-m", "discoverydb", "-t", "st", "-p", "192.168.50.10:3260", "-o", "update"]
    for key, value in (("authmethod", "CHAP"), ("username", "disc-user"), ("password", "disc-secret-1")):
        check("the stand-in sets the discovery %s" % key,
              stand_in_iscsiadm(*portal, "-n", "discovery.sendtargets.auth." + key, "-v", value) == 0)
    cases = (("port 2", "5:0:1:vyx2i_eth5", "192.168.50.10", "vyx2i.02:a7:c3:5a:31:15"),
             ("IPv6", DEVICE, "fd00::10", "vyx2i.02:a7:c3:5a:31:11_1"))
    for what, device, address, iface in cases:
        before = records()
        answer = method("AddDiscoveryPortalGroup", [
            ("Initiator", "reference", ("QARN_SCSIProtocolController", [("DeviceID", device)])),
            ("TargetAddress", "string", address), ("PortNumber", "uint16", 3260), ("IfaceFileName", "string", iface)])
        check("the %s add answers 3: %s" % (what, answer), answer == 3)
        after = records()
        changed = sorted(k for k in set(before) | set(after) if before.get(k) != after.get(k))
        check("the failed %s add changed no record: %s" % (what, changed), not changed)
    shown = real_iscsiadm("-m", "discoverydb", "-t", "st", "-p", "192.168.50.10:3260", "-o", "show", "-S")
    check("the discovery record keeps its CHAP: %s" % shown, "discovery.sendtargets.auth.password = disc-secret-1" in shown)
finally:
    server.stop()
log = open(out_path).read()
check("the server log holds no secret", all(s not in log for s in (SECRET, "wrong-secret", "disc-secret-1")))
shutil.rmtree(server.work)
for f in failures:
    print("FAILED: " + f)
sys.exit(1 if failures else 0)
