#!/usr/bin/env python3
"""Every value map of the provider's class declarations is the DMTF schema's.

usage: value_maps_test.py CLASSES_DIR

Clients turn numbers into words through the ValueMap and Values qualifiers the server declares, and they
read the DMTF schema's texts for a DMTF property. For every property a declaration restates, the first
class up its superclasses (the schema's own chain for DMTF classes) that maps the property gives the map
the declaration must carry, value for value and text for text; a property the schema maps must not be
declared without its map. Maps of properties no DMTF ancestor declares are the provider's own and are
listed below with their reason.
"""
import sys

sys.dont_write_bytecode = True  # nothing of a test lands in the source tree
from dmtf_schema import OWN_MAPS, UNMAPPED, Declarations, Schema  # noqa: E402

failures = []
schema = Schema()
decls = Declarations(sys.argv[1])
compared = 0
own_seen = set()
for cls in sorted(decls.classes):
    chain = schema.ancestry(cls, decls.superclass)
    for prop, ptype, declared in decls.properties(cls):
        origin, wanted = schema.value_map(chain, prop)
        if wanted is None:
            if declared is not None:
                own_seen.add((cls, prop))
                if (cls, prop) not in OWN_MAPS:
                    failures.append("%s.%s declares a map no DMTF class up %s gives" % (cls, prop, chain))
            continue
        if (cls, prop) in OWN_MAPS:
            failures.append("%s.%s is listed as the provider's own but %s maps it" % (cls, prop, origin))
        if declared is None:
            if (cls, prop) in UNMAPPED:
                continue
            failures.append("%s.%s (%s) is declared without the map of %s" % (cls, prop, ptype, origin))
            continue
        compared += 1
        if declared != wanted:
            mine, theirs = dict(zip(*declared)) if declared[1] else {}, dict(zip(*wanted)) if wanted[1] else {}
            failures.append("%s.%s differs from %s: declared %s, schema %s" % (
                cls, prop, origin, {k: v for k, v in mine.items() if theirs.get(k) != v} or declared[0],
                {k: v for k, v in theirs.items() if mine.get(k) != v} or wanted[0]))
for cls, prop in sorted(UNMAPPED):
    if cls not in decls.classes or any(p == prop and m is not None for p, _, m in decls.properties(cls)):
        failures.append("%s.%s is listed as declared without a map but is not" % (cls, prop))
for cls, prop in sorted(set(OWN_MAPS) - own_seen):
    failures.append("%s.%s is listed as the provider's own map but is not declared with one" % (cls, prop))
if compared < 150:
    failures.append("only %d declarations were compared: the classes were not read" % compared)

print("%d value maps compared with the DMTF schema, %d of the provider's own" % (compared, len(own_seen)))
for f in failures:
    print("FAILED: " + f)
sys.exit(1 if failures else 0)
