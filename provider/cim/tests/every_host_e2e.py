#!/usr/bin/env python3
"""Every class on every simulated host, as a standard WBEM client reads it through the real cimserver.

usage: every_host_e2e.py TEST_SERVER PROVIDER HXSIM HOSTS_DIR SIM_BIN CLASSES_DIR

For each host of HOSTS_DIR, on a fresh copy of it: every name EnumerateInstanceNames lists is an instance
EnumerateInstances returns and GetInstance answers, and EnumerateInstances returns no instance whose name
is not listed; every value of every value-mapped property the instances hold reads through the served
ValueMap and Values; and no instance holds a property that the DMTF schema value-maps (up the class's
superclasses) while the served class leaves it without the map.
"""
import glob
import os
import shutil
import sys

sys.dont_write_bytecode = True  # nothing of a test lands in the source tree
from cim_xml_client import INTEROP_CANDIDATES, NS, CIMError, Connection, ValueMapping, value_mapped  # noqa: E402,E501
from dmtf_schema import UNMAPPED, Declarations, Schema  # noqa: E402
from host_server import HostServer  # noqa: E402
from script_checks import check, failures  # noqa: E402

PASSWORD = "pwroot"


test_server, provider, hxsim, hosts_dir, sim_bin, classes_dir = sys.argv[1:7]
schema = Schema()
decls = Declarations(classes_dir)
hosts = sorted(os.path.basename(os.path.dirname(p)) for p in glob.glob(os.path.join(hosts_dir, "*", "host.xml")))
check("simulated hosts are found in %s" % hosts_dir, len(hosts) >= 5)
totals = {}
for host in hosts:
    server = HostServer([test_server, provider, hxsim, os.path.join(hosts_dir, host, "host.xml"), sim_bin],
                        {"root": PASSWORD}, "qvu-every-host-e2e-")
    named = mapped = 0
    try:
        if not check("%s: the server starts" % host, server.port):
            continue
        conn = Connection(server.port, "root", PASSWORD)
        declarations = {}

        def declaration(ns, cls):
            if (ns, cls) not in declarations:
                declarations[(ns, cls)] = conn.get_class(ns, cls, LocalOnly=False, IncludeQualifiers=True)
            return declarations[(ns, cls)]

        def classes_of(ns):
            try:
                return [c.get("NAME") for c in conn.call(ns, "EnumerateClasses", '<IPARAMVALUE NAME="DeepInheritance">'
                                                         '<VALUE>TRUE</VALUE></IPARAMVALUE>').findall("CLASS")]
            except CIMError as e:
                if e.code == 3:  # CIM_ERR_INVALID_NAMESPACE
                    return None
                raise

        served = [(NS, classes_of(NS))] + [(ns, classes_of(ns)) for ns in INTEROP_CANDIDATES]
        check("%s: an interop namespace is served" % host, any(c is not None for _, c in served[1:]))
        answered = set()  # identities GetInstance answered
        for ns, classes in served:
            if classes is None:
                continue
            check("%s: %s serves classes" % (host, ns), classes)
            for cls in classes:
                where = "%s: %s %s" % (host, ns, cls)
                try:
                    names = conn.enumerate_instance_names(ns, cls)
                    instances = conn.enumerate_instances(ns, cls)
                except CIMError as e:
                    check("%s enumerates: %s" % (where, e), False)
                    continue
                listed = {p.identity(): p for p in names}
                returned = {p.identity(): p for p, _, _ in instances}
                check("%s: names without an instance: %s" % (where, [listed[i] for i in set(listed) - set(returned)]),
                      set(listed) <= set(returned))
                check("%s: instances without a name: %s" % (where, [returned[i] for i in set(returned) - set(listed)]),
                      set(returned) <= set(listed))
                for identity, path in listed.items():
                    named += 1
                    if (ns, identity) in answered:
                        continue
                    try:
                        got = conn.get_instance(ns, path)[0]
                        check("%s: GetInstance of %s answers its class, not %s" % (where, path, got),
                              got.lower() == path.classname.lower())
                        answered.add((ns, identity))
                    except CIMError as e:
                        check("%s: GetInstance of a listed name %s: %s" % (where, path, e), False)
                for path, own_class, props in instances:
                    chain = schema.ancestry(own_class, decls.superclass)
                    for prop, decl in declaration(ns, own_class).items():
                        held = props.get(prop)
                        if held in (None, []) or decl["type"] in (None, "reference"):
                            continue
                        if not value_mapped(decl):
                            origin, _ = schema.value_map(chain, prop)
                            check("%s.%s holds %r but is served without the map of %s" % (own_class, prop, held, origin),
                                  origin is None or (own_class, prop) in UNMAPPED)
                            continue
                        try:
                            vm = ValueMapping(own_class, prop, decl)
                            for v in held if isinstance(held, list) else [held]:
                                vm.tovalues(v)
                                mapped += 1
                        except ValueError as e:
                            check("%s: %s" % (host, e), False)
        check("%s: names were listed (%d)" % (host, named), named > 0)
    finally:
        stopped = server.stop()
    check("%s: the server stopped cleanly" % host, stopped)
    if failures:
        sys.stdout.write(open(server.log).read()[-3000:])
    shutil.rmtree(server.work)
    totals[host] = (named, mapped)

for host, (named, mapped) in sorted(totals.items()):
    print("%s: %d names read back, %d values of value-mapped properties mapped" % (host, named, mapped))
for f in sorted(set(failures), key=failures.index):
    print("FAILED: " + f)
sys.exit(1 if failures else 0)
