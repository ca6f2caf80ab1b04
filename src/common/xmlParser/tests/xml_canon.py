#!/usr/bin/env python3
"""Prints the structure of XML files, one line each, as the parser's tests picture it, using
ElementTree: name[attr=value,...]{item|item...}, texts stripped and quoted, empty ones left out.
"""
import sys
import xml.etree.ElementTree as ET


def canon(e):
    out = e.tag
    if e.attrib:
        out += "[" + ",".join(f"{k}={v}" for k, v in e.attrib.items()) + "]"
    items = []
    text = (e.text or "").strip()
    if text:
        items.append(f'"{text}"')
    for child in e:
        items.append(canon(child))
        tail = (child.tail or "").strip()
        if tail:
            items.append(f'"{tail}"')
    if items:
        out += "{" + "|".join(items) + "}"
    return out


for path in sys.argv[1:]:
    sys.stdout.write(canon(ET.parse(path).getroot()) + "\n")
