#!/usr/bin/python3
# Helper of include-check.sh: reads source paths (relative to TOP) on stdin and writes into JOBS
# one shell script per source that a compile database covers, which checks the source alone, and
# JOBS/uncompiled listing the others. Usage: include-check-commands.py TOP JOBS DB...
import json
import os
import re
import shlex
import sys

top, jobs, dbs = sys.argv[1], sys.argv[2], sys.argv[3:]
wanted = [line.strip() for line in sys.stdin if line.strip()]
tree_path_header = os.path.join(top, 'tests/support/qvu_tree_path.h')
include = re.compile(r'^\s*#\s*include\s+"(/[^"]+)"', re.M)


def sources_of(entry):
    """The sources an entry compiles: its own file, or those its batch includes by absolute name."""
    path = os.path.normpath(os.path.join(entry['directory'], entry['file']))
    if path.startswith(top + '/') and '/CMakeFiles/' not in path and '_batches/' not in path:
        return [path]
    try:
        with open(path, encoding='utf-8') as f:
            return [os.path.normpath(p) for p in include.findall(f.read())]
    except OSError:
        return []


def alone(args):
    """ARGS without output, dependency files and precompiled or force-included headers."""
    out = args[:1]
    i = 1
    while i < len(args):
        a = args[i]
        if a in ('-o', '-MF', '-MT', '-MQ', '-include', '-include-pch'):
            i += 2
            continue
        if a == '-Xclang' and i + 1 < len(args) and args[i + 1] in ('-include', '-include-pch'):
            i += 4      # -Xclang -include -Xclang FILE
            continue
        if a in ('-c', '-MD', '-MMD', '-Winvalid-pch') or a.startswith('-include'):
            i += 1
            continue
        out.append(a)
        i += 1
    return out


covered = {}
for db in dbs:
    with open(db, encoding='utf-8') as f:
        for entry in json.load(f):
            args = entry.get('arguments') or shlex.split(entry['command'])
            # Drop the input file wherever it stands.
            file_abs = os.path.normpath(os.path.join(entry['directory'], entry['file']))
            args = [a for a in args
                    if os.path.normpath(os.path.join(entry['directory'], a)) != file_abs]
            for src in sources_of(entry):
                covered.setdefault(src, (entry['directory'], args))

uncompiled = []
for n, rel in enumerate(wanted):
    src = os.path.join(top, rel)
    if src not in covered:
        uncompiled.append(rel)
        continue
    directory, args = covered[src]
    command = alone(args) + ['-fsyntax-only', src]
    # The header that resolves the tree paths given as definitions (cmake/QvuTreePaths.cmake)
    # belongs to those definitions, not to the source: a source that fails alone is tried again
    # with it forced in (not at once: some targets' include folders do not suit it).
    attempt = f'! out=$({shlex.join(command)} 2>&1)'
    if any('::qvutree::' in a for a in args):
        retry = command[:1] + ['-include', tree_path_header] + command[1:]
        attempt += f' && ! out=$({shlex.join(retry)} 2>&1)'
    # g++ keeps going with later errors; the first few name what is missing.
    script = (f'cd {shlex.quote(directory)} || exit 1\n'
              f'if {attempt}; then\n'
              f'  printf "include check: %s does not compile on its own:\\n%s\\n" '
              f'{shlex.quote(rel)} "$(printf "%s\\n" "$out" | head -n 30)" >&2\n'
              f'  exit 1\n'
              f'fi\n')
    with open(os.path.join(jobs, f'{n}.sh'), 'w', encoding='utf-8') as f:
        f.write(script)
with open(os.path.join(jobs, 'uncompiled'), 'w', encoding='utf-8') as f:
    f.writelines(r + '\n' for r in uncompiled)
