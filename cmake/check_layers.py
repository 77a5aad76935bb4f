"""Fails when a library includes a header of one that it does not link: check_layers.py SRC_DIR LIBRARIES.

Each line of LIBRARIES is a library's name, its folder, and the libraries that it links, separated by "|".
"""

import graphlib
import pathlib
import re
import sys

src = pathlib.Path(sys.argv[1])
owners, links = {}, {}
for line in pathlib.Path(sys.argv[2]).read_text().splitlines():
    name, folder, *linked = line.split("|")
    owners.setdefault(pathlib.Path(folder), set()).add(name)
    links[name] = {other.removeprefix("fenwa::") for other in linked if other.startswith("fenwa::")}

reach = {}
for name in graphlib.TopologicalSorter(links).static_order():  # raises on a cycle
    reach[name] = {name}.union(*(reach[other] for other in links[name]))


def libraries_of(path):
    return next((owners[folder] for folder in path.parents if folder in owners), set())


wrong = []
for path in sorted(src.rglob("*.[hc]*")):
    allowed = set().union(*(reach[name] for name in libraries_of(path)))
    if not allowed or path.suffix not in (".h", ".cpp"):
        continue  # a program's main.cpp, or the desktop in a build without it
    for header in re.findall(r'^#include "(.+/.+)"', path.read_text(), re.MULTILINE):
        if not libraries_of(src / header) & allowed:
            wrong.append(f"{path}: includes {header}, whose library it does not link")
sys.exit("\n".join(wrong) or None)
