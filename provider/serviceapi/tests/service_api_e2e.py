#!/usr/bin/env python3
"""ServiceAPI through the real cimserver and the real wbemcli, on the default simulated host.

usage: service_api_e2e.py CIMSERVER PROVIDER HXSIM HOST_XML

The client's own wire trace (-dx) is read rather than its summary line, since the client cannot
print the null outputs of a refused request. The expected functions come from the simulator's
own listing.
"""
import base64
import os
import zlib
import re
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

server, provider, hxsim, host_xml = sys.argv[1:5]
if not shutil.which("wbemcli"):
    print("wbemcli missing")
    sys.exit(77)

work = tempfile.mkdtemp(prefix="qvu-sapi-e2e-")
os.chmod(work, 0o711)
passwd = os.path.join(work, "passwd")
users = {"root": "pw root", "alice": "pw alice"}
for user, password in users.items():
    subprocess.run([server, "--passwd-file", passwd, "--set-password", user, "--hash-cost", "1"], input=password + "\n",
                   text=True, check=True)

env = {"PATH": "/usr/bin:/bin", "QVU_SYSROOT": os.path.join(work, "root"), "QVU_SIM_HOST": host_xml}
out_path = os.path.join(work, "server.out")
with open(out_path, "w") as out:
    proc = subprocess.Popen([server, "--foreground", "--socket", os.path.join(work, "cim.socket"),
                             "--http-port", "0", "--passwd-file", passwd, "--provider", provider],
                            stdout=out, stderr=subprocess.STDOUT, env=env)
failures = []
try:
    port = None
    for _ in range(600):  # a hang guard while the server starts
        m = re.search(r"127\.0\.0\.1:(\d+)\n", open(out_path).read())
        if m:
            port = m.group(1)
            break
        time.sleep(0.05)
    if not port:
        sys.exit("server did not start: " + open(out_path).read())

    def url(user, obj):
        return "http://%s:%s@localhost:%s/%s" % (user, users[user], port, obj)

    names = subprocess.run(["wbemcli", "ein", url("root", "root/zezudevar:QARN_APIService")],
                           capture_output=True, text=True, timeout=60).stdout.split()
    assert len(names) == 1, names
    obj = names[0].split("/", 1)[1]

    def service_api(user, number, document=""):
        """Return value and the outputs {name: text or None} of one ServiceAPI call."""
        # The client puts the value into its request as it stands: escape it for the wire.
        escaped = document.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
        call = "ServiceAPI.Number=%d,RequestXML=%s" % (number, escaped)
        trace = subprocess.run(["wbemcli", "-dx", "cm", url(user, obj), call], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT,
                               timeout=60).stdout.decode("utf-8", "replace")
        m = re.search(r"<CIM [^>]*><MESSAGE [^>]*><SIMPLERSP><METHODRESPONSE.*?</CIM>", trace, re.S)
        assert m, trace
        resp = ET.fromstring(m.group(0)).find(".//METHODRESPONSE")
        ret = int(resp.find("RETURNVALUE/VALUE").text)
        outs = {}
        for p in resp.findall("PARAMVALUE"):
            v = p.find("VALUE")
            outs[p.get("NAME")] = None if v is None else (v.text or "")
        if outs.get("ResponseXML") and shutil.which("xmllint"):
            lint = subprocess.run(["xmllint", "--noout", "-"], input=outs["ResponseXML"], text=True,
                                  capture_output=True)
            check("xmllint accepts the answer of %d: %s" % (number, lint.stderr), lint.returncode == 0)
        return ret, outs

    def check(what, cond):
        if not cond:
            failures.append(what)

    listing = subprocess.run([hxsim, "dump", host_xml], capture_output=True, text=True, check=True).stdout
    physical = sorted(line.split()[2] for line in listing.splitlines() if line.startswith("nic "))

    ret, outs = service_api("root", 4)
    check("4 answers 0", ret == 0 and outs.get("RetVal") == "0")
    doc = ET.fromstring(outs.get("ResponseXML") or "<x/>")
    ids = [base64.b64decode(e.text).decode() for e in doc.findall("PnpId")]
    check("4 lists the physical functions: %s" % ids, doc.tag == "HxapiGetAllPhyPnpIds_OUTPUT" and ids == physical)

    target = physical[-1]
    bus, _, function, _ = target.split(":")
    pnp = base64.b64encode(target.encode()).decode()
    ret, outs = service_api("root", 7, "<HxapiGetAdapterInfoEx_INPUT><PhyPnpId>%s</PhyPnpId>"
                                       "</HxapiGetAdapterInfoEx_INPUT>" % pnp)
    check("7 answers 0: %d %s" % (ret, outs), ret == 0 and outs.get("RetVal") == "0")
    info = ET.fromstring(outs.get("ResponseXML") or "<x/>").find("HxapiAdapterInfoEx_OUTPUT")
    check("7 describes %s" % target, info is not None and info.findtext("bus_no") == bus
          and info.findtext("function_no") == function)

    ret, outs = service_api("alice", 21)
    check("21 refused to a non-root caller: %d %s" % (ret, outs),
          ret == 4 and outs.get("RetVal") is None and outs.get("ResponseXML") is None)
    ret, outs = service_api("alice", 4)
    check("4 served to a non-root caller", ret == 0)

    def request(name, pnp_text, body=""):
        return "<%s_INPUT><PhyPnpId>%s</PhyPnpId>%s</%s_INPUT>" % (name, b64(pnp_text), body, name)

    def b64(text):
        return base64.b64encode(text.encode()).decode()

    def answer(outs):
        return ET.fromstring(outs.get("ResponseXML") or "<x/>")

    # eth4, the first function of the 10 Gbit/s adapter (bus 5): the maker's counters.
    eth4 = [p for p in physical if p.startswith("5:0:0:")][0]
    ret, outs = service_api("root", 15, request("HxapiGetQarnNicStatisticsEx", eth4))
    stats = answer(outs).find("HxQarnStatisticsEx_OUTPUT")
    ones = str(2**64 - 1)
    check("15 answers eth4's counters", ret == 0 and stats is not None
          and stats.findtext("ifHCInOctets") == "102938475610"
          and stats.findtext("ifHCOutOctets") == "81029384756")
    check("15 answers all-ones COS counters", stats is not None and all(
        stats.findtext("COSIfHCInPkts_%d" % i) == ones and stats.findtext("COSIfHCOutPkts_%d" % i) == ones
        for i in range(16)))

    # The iSCSI boot block: read, edit, write back, read again; the written CRC word checked.
    def stored_blocks():
        found = {}
        for top, _, files in os.walk(env["QVU_SYSROOT"]):
            for f in files:
                if ".iscsi." in f:
                    found[f] = open(os.path.join(top, f), "rb").read()
        return found

    ret, outs = service_api("root", 148, request("HxapiGetIscsiCfg", eth4))
    block = answer(outs).find("XML_NVM_ISCSI_CFG_BLOCK_V2_OUTPUT")
    check("148 reads the iSCSI boot block: %d %s" % (ret, outs), ret == 0 and block is not None
          and block.findtext("gen/XML_NVM_ISCSI_GENERAL_INFO_OUTPUT/version") == "512")
    if block is not None:
        name = "iqn.2026-12.org.example:e2e"
        block.find("initiator/XML_NVM_ISCSI_INITIATOR_INFO_V2_OUTPUT/iscsi_name").text = name
        edited = ET.tostring(block, encoding="unicode")
        ret, outs = service_api("root", 149, request("HxapiSetIscsiCfg", eth4, edited))
        check("149 writes the edited block: %d %s" % (ret, outs), ret == 0 and outs.get("RetVal") == "0")
        written = stored_blocks()
        check("149 wrote one block", len(written) == 1)
        for data in written.values():
            check("zlib confirms the written CRC word",
                  len(data) == 2048 and zlib.crc32(data[:-4]) == int.from_bytes(data[-4:], "little"))
        ret, outs = service_api("root", 148, request("HxapiGetIscsiCfg", eth4))
        back = answer(outs).findtext(
            "XML_NVM_ISCSI_CFG_BLOCK_V2_OUTPUT/initiator/XML_NVM_ISCSI_INITIATOR_INFO_V2_OUTPUT/iscsi_name")
        check("148 reads the edited block back: %s" % back, back == name)

        # Malformed documents: refused, nothing written.
        for number, document, code in [
                (149, request("HxapiSetIscsiCfg", eth4), 2025),
                (149, request("HxapiSetIscsicfg", eth4, edited), 2042),
                (151, request("HxapiSetFcoeCfg", eth4, "<XML_NVM_FCB_CFG_BLOCK_OUTPUT/>"), 2025),
                (15, "<HxapiGetQarnNicStatisticsEx_INPUT><PhyPnpId></PhyPnpId>"
                     "</HxapiGetQarnNicStatisticsEx_INPUT>", 2042)]:
            ret, outs = service_api("root", number, document)
            check("%d refuses a malformed document with %d: %s" % (number, code, outs),
                  outs.get("RetVal") == str(code) and outs.get("ResponseXML") is None)
        check("nothing written by the refused documents", stored_blocks() == written)

    # SR-IOV: 191 enables VFs that 195 lists.
    ret, outs = service_api("root", 191, request("HxapiSetSriovForSF", eth4, "<Enable>1</Enable><NumOfVF>4</NumOfVF>"))
    check("191 answers 0 with its own root: %s" % outs, ret == 0
          and answer(outs).tag == "XMLHxapiSetSriovForSF_OUTPUT")
    ret, outs = service_api("root", 195, request("HxapiGetSriovVFInfo", eth4))
    check("195 lists the 4 VFs", ret == 0 and len(answer(outs).findall("VFInfo")) == 4)

    for number, name in [(148, "HxapiGetIscsiCfg"), (191, "HxapiSetSriovForSF")]:
        ret, outs = service_api("alice", number, request(name, eth4))
        check("%d refused to a non-root caller: %d" % (number, ret), ret == 4 and outs.get("RetVal") is None)
finally:
    proc.kill()
    proc.wait()
    shutil.rmtree(work, ignore_errors=True)

for f in failures:
    print("FAILED:", f)
sys.exit(1 if failures else 0)
