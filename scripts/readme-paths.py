#!/usr/bin/env python3
"""Fails naming every file or folder that a README names (in backticks) and the tree lacks.

Usage: readme-paths.py [REPO]. A name counts as a path when it has a slash or a source file's
ending; it is found beside the README, from the repository root, or as the end of a tracked path
below the README's folder or anywhere in the tree. Names in the build trees, absolute system
paths, paths inside a host's root (var/lib/..., sys/class/...), CIM namespaces (root/...) and
names with placeholders (NAME, DIR) are not paths of the tree; a README lists its made-up example
names in a comment line `<!-- examples: A B -->`.
"""
import os, re, subprocess, sys, fnmatch

repo = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..'))
tracked = subprocess.run(['git', '-C', repo, 'ls-files'], capture_output=True, text=True,
                         check=True).stdout.split()
folders = {os.path.dirname(f) for f in tracked}
for f in list(folders):
    while f:
        f = os.path.dirname(f)
        folders.add(f)
every = set(tracked) | folders
ENDINGS = ('.h', '.cpp', '.c', '.txt', '.xml', '.sh', '.cmake', '.md', '.py', '.in', '.map')
token_re = re.compile(r'`([^`\s]+)`')
path_re = re.compile(r'^[A-Za-z0-9_.*/+-]+$')


SYSTEM_TOPS = ('root', 'var', 'sys', 'lib', 'etc', 'proc', 'dev', 'usr', 'QARN')


def is_path(tok):
    if not path_re.match(tok) or tok.startswith(('-', '/', '.', 'build', '$')):
        return False
    if tok.split('/')[0] in SYSTEM_TOPS:
        return False
    if re.search(r'(^|/)[A-Z][A-Z_]+(/|$|\.)', tok) or '://' in tok:
        return False  # placeholders such as NAME or DIR
    return '/' in tok or tok.endswith(ENDINGS)


def found(readme_dir, tok):
    tok = tok.rstrip('/')
    for base in (readme_dir, ''):
        cand = os.path.normpath(os.path.join(base, tok))
        if any(fnmatch.fnmatch(p, cand) for p in every) if '*' in cand else cand in every:
            return True
        if cand + '.in' in every:
            return True
    # Else the end of a path: a bare file name anywhere in the tree, a name with a folder below
    # the README's own folder (a README speaks of its part of the tree).
    top = readme_dir if '/' in tok else ''
    below = [p for p in every if not top or p.startswith(top + '/')]
    return any(fnmatch.fnmatch(p, '*/' + tok) for p in below)


missing = []
for readme in (f for f in tracked if os.path.basename(f) == 'README.md'):
    rdir = os.path.dirname(readme)
    text = open(os.path.join(repo, readme), encoding='utf-8').read()
    examples = set()
    for line in re.findall(r'<!-- examples: (.*?) -->', text):
        examples.update(line.split())
    for tok in sorted(set(token_re.findall(text)) - examples):
        if is_path(tok) and not found(rdir, tok):
            missing.append(f'{readme}: `{tok}` names nothing in the tree')
print('\n'.join(missing) if missing else 'every README names only what exists')
sys.exit(1 if missing else 0)
