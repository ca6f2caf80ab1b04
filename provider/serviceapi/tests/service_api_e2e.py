#!/usr/bin/env python3
"""ServiceAPI through the real cimserver and the real wbemcli, on the default simulated host.

usage: service_api_e2e.py TEST_SERVER PROVIDER HXSIM HOST_XML SIM_BIN_DIRS HXCFG

The server runs over a generated copy of the host's files with the stand-in programs first. TEST_SERVER (cim_test_server)
starts and stops the build's cimserver as every other test does.

The client's own wire trace (-dx) is read rather than its summary line, since the client cannot
print the null outputs of a refused request. The expected functions come from the simulator's
own listing.
"""
import base64
import os
import zlib
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

test_server, provider, hxsim, host_xml, sim_bin, hxcfg, hxmodel = sys.argv[1:8]

work = tempfile.mkdtemp(prefix="qvu-sapi-e2e-")
os.chmod(work, 0o711)
passwd = os.path.join(work, "passwd")
users = {"root": "pw root", "alice": "pw alice"}

env = {"PATH": "/usr/bin:/bin", "QVU_SYSROOT": os.path.join(work, "root"), "QVU_SIM_HOST": host_xml,
       "QVU_SIM_BIN": sim_bin}
subprocess.run([hxsim, "gen-root", host_xml, env["QVU_SYSROOT"]], check=True, capture_output=True)
out_path = os.path.join(work, "server.out")
proc = subprocess.Popen([test_server, "--socket", os.path.join(work, "cim.socket"), "--provider", provider,
                         "--log", out_path, "--passwd-file", passwd]
                        + [a for user, password in users.items() for a in ("--user", user + "=" + password)]
                        + [a for name, value in env.items() for a in ("--env", name + "=" + value)],
                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
failures = []
try:
    # The test server prints the ready line once the server listens, or ends when it did not.
    m = re.search(r"127\.0\.0\.1:(\d+)", proc.stdout.readline())
    if not m:
        sys.exit("server did not start")
    port = m.group(1)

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
            key = p.find(".//KEYBINDING[@NAME='InstanceID']/KEYVALUE")
            if key is not None:  # a job's reference: its id
                outs[p.get("NAME")] = key.text
        if outs.get("ResponseXML"):
            answers.append((number, outs["ResponseXML"]))
        return ret, outs

    # Every answer is kept for one xmllint run at the end: a start per answer costs more than
    # the whole check.
    answers = []

    def lint_answers():
        if not answers or not shutil.which("xmllint"):
            return
        files = []
        for i, (number, text) in enumerate(answers):
            files.append(os.path.join(work, "answer-%03d-%d.xml" % (i, number)))
            with open(files[-1], "w") as f:
                f.write(text)
        lint = subprocess.run(["xmllint", "--noout"] + files, text=True, capture_output=True)
        for path, (number, _) in zip(files, answers):
            named = [line for line in lint.stderr.splitlines() if line.startswith(path + ":")]
            check("xmllint accepts the answer of %d: %s" % (number, "\n".join(named)), not named)
        check("xmllint accepts every answer: %s" % lint.stderr, lint.returncode == 0)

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

    # The management firmware's store on kv1: read, add an account with a password and change the
    # HTTP port, write back, read again. kv1's function 0 carries the management processor.
    kv1 = [p for p in physical if p.startswith("2:0:0:")][0]
    keys = "0x5A17C3E9:0x0B6D2F41"  # host.xml's key words of kv1
    password = "e2e-Pa55word"

    def read_store():
        ret, outs = service_api("root", 167, request("GetMgmtApiObj", kv1))
        doc = answer(outs)
        check("167 reads kv1's store: %d %s" % (ret, outs.get("RetVal")), ret == 0 and doc.findtext("MgmtConfigRet") == "0")
        for secret in ("password", "key1", "key2", "integrity_key", "op_key", "admin_key"):
            check("167 answers no %s" % secret, doc.find(".//" + secret) is None)
        return doc

    def records(raw):
        """(offset, type, flags, data) of each record up to the first free header."""
        at, found = 0, []
        while at + 16 <= len(raw) and raw[at] != 0xFF:
            kind, flags, _, alloc, length, crc = struct.unpack_from("<BBHIII", raw, at)
            found.append((at, kind, flags, raw[at + 16:at + 16 + length], crc))
            at += 16 + alloc
        return found

    store = read_store()
    raw = base64.b64decode(store.findtext("MgmtConfig/MgmtConfig_OUTPUT/buf"))
    image = os.path.join(work, "kv1.store")
    open(image, "wb").write(raw)
    verify = subprocess.run([hxcfg, "verify", image, "--keys", keys], capture_output=True, text=True)
    check("hxcfg verifies 167's store: %s" % verify.stdout, verify.returncode == 0 and verify.stdout.strip() == "ok")
    checked = [r for r in records(raw) if r[1] != 0 and not r[2] & 0x02]
    check("zlib agrees with every record's check word",
          checked and all(zlib.crc32(data) == crc for _, _, _, data, crc in checked))

    store.tag = "SetMgmtApiObj_INPUT"
    ET.SubElement(store, "PhyPnpId").text = b64(kv1)
    store.find("MgmtRecord/MgmtRecord_OUTPUT/http_port").text = "8081"
    slot = store.findall("AccountRecord_OUTPUT")[8]
    slot.find("user_id").text = "e2e-user"
    slot.find("ordinal").text = "9"
    slot.find("flags").text = "1"  # in use
    slot.find("roles").text = "2"
    ET.SubElement(slot, "password").text = password
    store.findall("AccountRecRet")[8].text = "0"
    edited = ET.tostring(store, encoding="unicode")
    ret, outs = service_api("alice", 168, edited)
    check("168 refused to a non-root caller: %d" % ret, ret == 4)
    ret, outs = service_api("root", 168, edited.replace("<ordinal>9</ordinal>", "<ordinal>33</ordinal>"))
    check("168 refuses an account ordinal of 33: %s" % outs.get("RetVal"), outs.get("RetVal") == "2042")
    ret, outs = service_api("root", 168, edited)
    check("168 writes the edited store: %d %s" % (ret, outs.get("RetVal")), ret == 0 and outs.get("RetVal") == "0")

    back = read_store()
    check("167 reads the new HTTP port", back.findtext("MgmtRecord/MgmtRecord_OUTPUT/http_port") == "8081")
    check("167 reads the new account",
          back.findall("AccountRecord_OUTPUT")[8].findtext("user_id") == "e2e-user")
    raw = base64.b64decode(back.findtext("MgmtConfig/MgmtConfig_OUTPUT/buf"))
    added = [r for r in records(raw) if r[1] == 64 and raw[r[0] + 2] == 9]
    check("the new account is stored enciphered", len(added) == 1 and added[0][2] & 0x01)
    leaked = []
    for top, _, files in os.walk(work):
        for f in files:
            path = os.path.join(top, f)
            if os.path.isfile(path) and password.encode() in open(path, "rb").read():
                leaked.append(f)
    check("the password is in no store, state file or log: %s" % leaked, not leaked)
    dump = subprocess.run([hxmodel, "dump"], env=env, capture_output=True, text=True)
    accounts = [line.strip() for line in dump.stdout.splitlines() if line.strip().startswith("account ")]
    check("hxmodel dump lists the new account, without its password: %s %s" % (accounts, dump.stderr[-300:]),
          dump.returncode == 0 and 'account 9 "e2e-user" roles 0x2' in accounts and password not in dump.stdout)

    def enabled():
        ret, outs = service_api("alice", 169, request("HxctrlGetEnabledState", kv1))
        return answer(outs).findtext("Enabled") if ret == 0 else None

    ret, outs = service_api("alice", 170, request("HxctrlSetEnabledState", kv1, "<Enable>0</Enable>"))
    check("170 refused to a non-root caller: %d" % ret, ret == 4)
    check("169 reads the firmware enabled", enabled() == "1")
    ret, outs = service_api("root", 170, request("HxctrlSetEnabledState", kv1, "<Enable>0</Enable>"))
    check("170 disables the firmware: %d" % ret, ret == 0 and enabled() == "0")
    ret, outs = service_api("root", 170, request("HxctrlSetEnabledState", kv1))
    check("170 naming no state keeps it: %d" % ret, ret == 0 and enabled() == "0")
    ret, outs = service_api("root", 170, request("HxctrlSetEnabledState", kv1, "<Enabled>1</Enabled>"))
    check("170 takes 169's answer and enables it again: %d" % ret, ret == 0 and enabled() == "1")

    for number, name in [(148, "HxapiGetIscsiCfg"), (191, "HxapiSetSriovForSF")]:
        ret, outs = service_api("alice", number, request(name, eth4))
        check("%d refused to a non-root caller: %d" % (number, ret), ret == 4 and outs.get("RetVal") is None)

    # The iSCSI storage model: eth4's offload function, its iface files, sessions and targets.
    dev = b64("5:0:0:vyx2i_eth4")
    ret, outs = service_api("root", 188, "<XMLGetIScsiHbaIfaceFilesImp_INPUT><PnpId>%s</PnpId>"
                                         "</XMLGetIScsiHbaIfaceFilesImp_INPUT>" % dev)
    files = sorted(e.text for e in answer(outs).iter("iFaceFile"))
    check("188 lists the function's iface files: %s" % files,
          ret == 0 and files == ["vyx2i.02:a7:c3:5a:31:11_0", "vyx2i.02:a7:c3:5a:31:11_1"])
    ret, outs = service_api("root", 58, "<GetSessionsOnIScsiDevice_INPUT><PnpId>%s</PnpId>"
                                        "</GetSessionsOnIScsiDevice_INPUT>" % dev)
    erls = [e.text for e in answer(outs).iter("ErrorRecoveryLevel")]
    check("58 shows both start sessions, ERL 0-2: %s" % erls,
          ret == 0 and len(erls) == 2 and all(e in ("0", "1", "2") for e in erls))
    ret, outs = service_api("root", 61, "<GetiSCSITargetPortalAndLuns_INPUT><TargetId>"
                                        "iqn.2001-05.com.example:storage.array1</TargetId>"
                                        "</GetiSCSITargetPortalAndLuns_INPUT>")
    check("61 answers the target's portal and two LUNs: %s" % outs, ret == 0
          and len(answer(outs).findall("IScsiPortals")) == 1 and len(answer(outs).findall("IScsiLuns")) == 2)
    name_file = os.path.join(env["QVU_SYSROOT"], "etc/iscsi/initiatorname.iscsi")
    name_before = open(name_file).read()
    ret, outs = service_api("root", 179, "<SetInitiatorName_INPUT><InitiatorName>%s</InitiatorName>"
                                         "</SetInitiatorName_INPUT>" % b64("iqn.2001-05.x:y\nInitiatorName=z"))
    check("179 refuses a hostile name with 2042: %s" % outs, outs.get("RetVal") == "2042")
    check("nothing written for the hostile name", open(name_file).read() == name_before)
    ret, outs = service_api("alice", 67, "<RefreshIScsiSendTargetPortal_INPUT/>")
    check("67 refused to a non-root caller: %d" % ret, ret == 4 and outs.get("RetVal") is None)

    def job_end(number, document):
        """A job request followed through its CIM_ConcreteJob to an end state: its properties."""
        ret, outs = service_api("root", number, document)
        if ret != 4096 or not outs.get("Job"):
            check("%d starts a job: %d %s" % (number, ret, outs), False)
            return {}
        path = 'root/zezudevar:CIM_ConcreteJob.InstanceID="%s"' % outs["Job"]
        props = {}
        for _ in range(500):  # each look is a whole client run; no pause between them
            trace = subprocess.run(["wbemcli", "-dx", "gi", url("root", path)], stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, timeout=60).stdout.decode("utf-8", "replace")
            m = re.search(r"<CIM [^>]*><MESSAGE [^>]*><SIMPLERSP>.*?</CIM>", trace, re.S)
            if not m:
                continue
            props = {e.get("NAME"): e.findtext("VALUE") for e in ET.fromstring(m.group(0)).iter("PROPERTY")}
            if props.get("JobState") in ("7", "8", "9", "10"):
                break
        return props

    def portal(address, port):
        a, b, c, d = (int(x) for x in address.split("."))
        v6 = "".join("<IpV6Address_%d>0</IpV6Address_%d>" % (i, i) for i in range(16))
        return ("<Portal_OUTPUT><Version>1</Version><IsIpV4>1</IsIpV4><IpV4Address>%d</IpV4Address>%s"
                "<PortNumber>%d</PortNumber></Portal_OUTPUT>" % (a | b << 8 | c << 16 | d << 24, v6, port))

    def login_options(auth, user, secret, iface):
        return ("<LoginOption_OUTPUT><MPIO>0</MPIO><AuthType>%d</AuthType><HeaderDigest>0</HeaderDigest>"
                "<DataDigest>0</DataDigest><Username>%s</Username><Password>%s</Password><IfaceFileName>%s"
                "</IfaceFileName></LoginOption_OUTPUT>" % (auth, b64(user), b64(secret), b64(iface)))

    def sessions():
        ret, outs = service_api("root", 58, "<GetSessionsOnIScsiDevice_INPUT><PnpId>%s</PnpId>"
                                            "</GetSessionsOnIScsiDevice_INPUT>" % dev)
        return answer(outs).findall("IScsiSessions") if ret == 0 else []

    # Discovery through one of 188's iface files, then a CHAP login and its logout, all as jobs.
    iface = files[0] if files else ""
    secure = "iqn.2001-05.com.example:storage.secure"
    # A target no node record names yet: the discovery adds its record, found through the portal
    # (a record that is there stays as it is and is not bound to the portal).
    shutil.rmtree(os.path.join(env["QVU_SYSROOT"], "var/lib/iscsi/nodes", secure))
    props = job_end(75, "<AddIScsiSendTargetPortal_INPUT><PnpId>%s</PnpId>%s%s</AddIScsiSendTargetPortal_INPUT>"
                        % (dev, login_options(0, "", "", iface), portal("192.168.50.11", 3260)))
    check("75 adds the discovery portal: %s" % props, props.get("JobState") == "7")
    props = job_end(173, "")
    listed = ET.fromstring(props.get("JobStatus") or "<x/>")
    words = [e.text for e in listed.iter("IpV4Address")]
    check("173 shows the new discovery portal in JobStatus: %s" % words,
          props.get("JobState") == "7" and str(192 | 168 << 8 | 50 << 16 | 11 << 24) in words)
    ret, outs = service_api("root", 62)
    names = [base64.b64decode(e.text or "").decode() for e in answer(outs).iter("TargetIQNName")]
    check("62 lists the discovered target: %s" % names, ret == 0 and secure in names)

    chap = "sim-target-chap1"
    props = job_end(83, "<LoginIScsiTarget_INPUT><TargetId>%s</TargetId><PnpId>%s</PnpId>%s%s"
                        "</LoginIScsiTarget_INPUT>" % (b64(secure), dev, portal("192.168.50.11", 3260),
                                                       login_options(1, "qvu-initiator", chap, iface)))
    check("83 logs in: %s" % props, props.get("JobState") == "7")
    check("the CHAP secret is in no job property", all(chap not in (v or "") for v in props.values()))
    listed = sessions()
    erls = [s.findtext(".//ErrorRecoveryLevel") for s in listed]
    targets = [base64.b64decode(s.findtext(".//TargetName") or "").decode() for s in listed]
    check("58 shows the new session, ERL 0-2: %s %s" % (targets, erls),
          secure in targets and all(e in ("0", "1", "2") for e in erls))
    ret, outs = service_api("root", 61, "<GetiSCSITargetPortalAndLuns_INPUT><TargetId>%s</TargetId>"
                                        "</GetiSCSITargetPortalAndLuns_INPUT>" % secure)
    check("61 answers the target's portal and LUN: %s" % outs, ret == 0
          and len(answer(outs).findall("IScsiPortals")) == 1 and len(answer(outs).findall("IScsiLuns")) == 1)
    session = [s for s in listed if base64.b64decode(s.findtext(".//TargetName") or "").decode() == secure]
    session_id = ET.tostring(session[0].find(".//IScsiSessionId"), encoding="unicode") if session else ""
    props = job_end(80, "<LogoutIScsiTarget_INPUT>%s</LogoutIScsiTarget_INPUT>" % session_id)
    check("80 logs it out: %s" % props, props.get("JobState") == "7" and len(sessions()) == len(listed) - 1)
    props = job_end(80, "<LogoutIScsiTarget_INPUT>%s</LogoutIScsiTarget_INPUT>" % session_id)
    check("80 of a gone session ends the job failed with 2006: %s" % props,
          props.get("JobState") == "10" and props.get("ErrorCode") == "2006")

    # DCBX of the 10 Gbit/s port; the 1 Gbit/s adapter is not of that kind; an unknown id is none.
    one_gig = [p for p in physical if p.startswith("3:0:0:")][0]
    for pnp_text, want in [(eth4, "0"), (one_gig, "2014"), ("no such function", "2006")]:
        ret, outs = service_api("root", 129, request("GetDCBXParams", pnp_text))
        check("129 of %s answers %s: %s" % (pnp_text, want, outs.get("RetVal")), outs.get("RetVal") == want)
        if want == "0":
            check("129 answers the port's DCBX table: %s" % outs,
                  answer(outs).find("HxapiDCBXCfgParam_OUTPUT/dcb_enable") is not None)

    # FCoE: the function's port name, byte by byte.
    ret, outs = service_api("root", 157, request("GetFCoEDevice", "5:0:0:vyx2fc_eth4"))
    record = answer(outs).find("XML_FCOE_R_INFO_OUTPUT")
    wwpn = [record.findtext("Wwpn_%d" % i) for i in range(8)] if record is not None else []
    check("157 answers the FCoE port's WWPN: %s" % wwpn,
          ret == 0 and wwpn == [str(b) for b in (0x20, 0, 2, 0xA7, 0xC3, 0x5A, 0x31, 0x12)])

    # 154 tells an administrator from another caller.
    for user, want in [("root", "1"), ("alice", "0")]:
        ret, outs = service_api(user, 154)
        check("154 for %s answers %s" % (user, want), ret == 0 and answer(outs).findtext("IsAdmin") == want)
    lint_answers()
finally:
    proc.stdin.close()  # the test server stops the server
    proc.wait()
    shutil.rmtree(work, ignore_errors=True)

for f in failures:
    print("FAILED:", f)
sys.exit(1 if failures else 0)
