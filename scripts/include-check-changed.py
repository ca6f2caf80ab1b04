#!/usr/bin/env python3
"""Lists the C and C++ sources changed since BASE that the include check must compile.

Usage: include-check-changed.py BASE. A source whose change only writes the paths of its
includes differently (the same headers, by file name and number, and nothing else changed)
includes what it included before, so it cannot have lost an #include: it is left out, and the
count of such sources goes to standard error. Sources moved with such a change count the same.
"""
import collections, os, re, subprocess, sys

base = sys.argv[1]
SOURCES = ('*.cpp', '*.cc', '*.cxx', '*.c')
include_re = re.compile(r'^\s*#\s*include\s*["<]([^">]+)[">]')
diff = subprocess.run(['git', 'diff', '-U0', '-M', '--diff-filter=d', base, 'HEAD', '--', *SOURCES],
                      capture_output=True, text=True, check=True).stdout

changes = collections.OrderedDict()  # path -> [removed lines, added lines]
path = None
for line in diff.split('\n'):
    if line.startswith('+++ '):
        path = line[6:] if line.startswith('+++ b/') else None
        if path:
            changes.setdefault(path, [[], []])
    elif path and line.startswith('-') and not line.startswith('--- '):
        changes[path][0].append(line[1:])
    elif path and line.startswith('+'):
        changes[path][1].append(line[1:])


def only_include_paths(removed, added):
    names = []
    for lines in (removed, added):
        found = []
        for l in lines:
            if not l.strip():
                continue  # a blank line moved with the includes
            m = include_re.match(l)
            if not m:
                return False
            found.append(os.path.basename(m.group(1)))
        names.append(sorted(found))
    return names[0] == names[1]


skipped = 0
for path, (removed, added) in changes.items():
    if only_include_paths(removed, added):
        skipped += 1
    else:
        print(path)
if skipped:
    print(f'include check: {skipped} sources only name their headers by another path', file=sys.stderr)
