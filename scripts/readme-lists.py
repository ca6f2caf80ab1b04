#!/usr/bin/env python3
"""Fails naming every file that a folder README's list of its folder leaves out.

Usage: readme-lists.py [REPO]. A folder README (a README.md below the root) lists:
- its own folder, when it names (in backticks) a source file that lies directly in it: then it
  names every source file there (.h, .cpp, .c, .sh, .py);
- the folder of a row of its table of folders (a table whose first column is headed `folder`),
  when the row names a header that lies directly in that folder: then the README names every
  header there (.h).
A file is named by its name, its path from the README's folder or from the root, or a pattern
(`name.*`, `*.h`); a header and the source of the same name are named by either. A subfolder
with a README of its own is that README's. Files that other folders hold are not checked here;
readme-paths.py checks the other way (every file named exists).
"""
import fnmatch
import os
import re
import subprocess
import sys

repo = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..'))
tracked = subprocess.run(['git', '-C', repo, 'ls-files', '--cached', '--others', '--exclude-standard'],
                         capture_output=True, text=True, check=True).stdout.split('\n')
tracked = [f for f in tracked if f and os.path.exists(os.path.join(repo, f))]
SOURCES = ('.h', '.cpp', '.c', '.sh', '.py')
token_re = re.compile(r'`([^`\s]+)`')
row_re = re.compile(r'^\|\s*`([^`]+?)/?`\s*\|')


def in_folder(folder, endings):
    return sorted(f for f in tracked if os.path.dirname(f) == folder and f.endswith(endings))


def stem(path):
    base, ending = os.path.splitext(path)
    return base if ending in ('.h', '.cpp', '.c') else path


def names(token, path, readme_dir):
    for form in (os.path.relpath(path, readme_dir), path, os.path.basename(path)):
        for have, want in ((form, token), (stem(form), stem(token))):
            if have == want or ('*' in want and fnmatch.fnmatch(have, want)):
                return True
    return False


def tables_of_folders(text):
    """The rows of the tables whose first column is headed `folder`: (folder, the row's text)."""
    rows, in_table = [], False
    for line in text.splitlines():
        if not line.startswith('|'):
            in_table = False
        elif re.match(r"^\|\s*folder\s*\|", line, re.IGNORECASE):
            in_table = True
        elif in_table:
            match = row_re.match(line)
            if match:
                rows.append((match.group(1), line))
    return rows


missing = []
for readme in sorted(f for f in tracked if os.path.basename(f) == 'README.md' and '/' in f):
    rdir = os.path.dirname(readme)
    text = open(os.path.join(repo, readme), encoding='utf-8').read()
    tokens = set(token_re.findall(text))

    def named(path):
        return any(names(t, path, rdir) for t in tokens)

    lists = []  # (folder, endings, why)
    own = in_folder(rdir, SOURCES)
    if any(named(f) for f in own):
        lists.append((rdir, SOURCES, f'it names files of {rdir}'))
    for folder, row in tables_of_folders(text):
        path = os.path.normpath(os.path.join(rdir, folder))
        if os.path.exists(os.path.join(repo, path, 'README.md')):
            continue
        row_tokens = set(token_re.findall(row))
        if any(names(t, f, rdir) or names(t, f, path) for t in row_tokens for f in in_folder(path, ('.h',))):
            lists.append((path, ('.h',), f'its row of {path}/ names headers of it'))
    for folder, endings, why in lists:
        for f in in_folder(folder, endings):
            if not named(f):
                missing.append(f'{readme} does not name {f} ({why}; name each of them)')
print('\n'.join(missing) if missing else 'every folder README names each file of the folders it lists')
sys.exit(1 if missing else 0)
