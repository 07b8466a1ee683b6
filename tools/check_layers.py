#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Checks the include graph of platform/, runtime/ and program/ against the layer order that
README.md states, and looks for include cycles between modules.

A module is a header and the source file of the same name (runtime/screen/image.h and
image.cpp); the font tables' generated glyph data counts as part of text/fonts. Module A
depends on B when a file of A includes a header of B. Two checks:

  cycles  no module depends on itself round a circle (A on B and B on A included);
  layers  every include goes to the includer's own layer or one below it, by the table in
          README.md's "Layer order" section;
  folders a file's folder is its layer: every row of the table names a folder that exists, every
          folder holding sources has a row, and a file takes the layer of the deepest row above it.

A third check reads every include of runtime/, <...> ones too: no file there includes an X11
header (X11 calls live in platform/, behind platform/platform.h) or an SDL 2 header (whose
type names are SDL 1.2's with other layouts; only platform/input_events_linux.c sees them).

With --objects DIR (a build folder) it also reads the object files of the runtime library with
nm and reports cycles in who calls whom, which no include placement can hide.

Usage: tools/check_layers.py [--objects build/release]   (exit status 1 on any finding)
"""

import argparse
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FOLDERS = ("platform/", "runtime/", "program/")
# Files that belong to a module of another name.
ALIASES = {
    "runtime/common/font_tables": "runtime/common/fonts",
    "runtime/common/glyph_data": "runtime/common/fonts",
    "runtime/common/glyph_rows": "runtime/common/fonts",
}


def tracked_sources():
    listed = subprocess.run(["git", "ls-files", "--cached", "--others", "--exclude-standard"], cwd=ROOT,
                            capture_output=True, text=True, check=True).stdout.split()
    return sorted(p for p in listed
                  if p.startswith(FOLDERS) and p.endswith((".h", ".cpp", ".c")) and os.path.exists(os.path.join(ROOT, p)))


def module_of(path):
    stem = os.path.splitext(path)[0]
    return ALIASES.get(stem, stem)


def include_graph(files):
    graph = {module_of(f): set() for f in files}
    edges = []
    pattern = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
    for f in files:
        with open(os.path.join(ROOT, f), encoding="utf-8", errors="replace") as text:
            for line in text:
                found = pattern.match(line)
                if not found or not found.group(1).startswith(FOLDERS):
                    continue
                target = module_of(found.group(1))
                if target != module_of(f):
                    graph[module_of(f)].add(target)
                    edges.append((f, found.group(1)))
    return graph, edges


# Headers no file under runtime/ may include, and what each is.
PLATFORM_ONLY_HEADERS = (
    (re.compile(r"^X11/"), "an X11 header"),
    # SDL 1.2's window-manager header brings in the X library's.
    (re.compile(r"^SDL_syswm\.h$"), "an X11 header"),
    (re.compile(r"^SDL2/"), "an SDL 2 header"),
)


def platform_includes(files):
    """(file, header, what) for each include under runtime/ of a header only platform/ may use."""
    pattern = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
    found = []
    for f in files:
        if not f.startswith("runtime/"):
            continue
        with open(os.path.join(ROOT, f), encoding="utf-8", errors="replace") as text:
            for line in text:
                include = pattern.match(line)
                if not include:
                    continue
                for header, what in PLATFORM_ONLY_HEADERS:
                    if header.search(include.group(1)):
                        found.append((f, include.group(1), what))
    return found


def cycles(graph):
    """Strongly connected components of more than one module (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for other in sorted(graph.get(node, ())):
            if other not in index:
                visit(other)
                low[node] = min(low[node], low[other])
            elif other in on_stack:
                low[node] = min(low[node], index[other])
        if low[node] == index[node]:
            component = []
            while True:
                top = stack.pop()
                on_stack.discard(top)
                component.append(top)
                if top == node:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    sys.setrecursionlimit(10000)
    for node in sorted(graph):
        if node not in index:
            visit(node)
    return found


def readme_layers():
    """(layer number, path prefix) rows of the README's layer table."""
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as text:
        lines = text.read().splitlines()
    try:
        start = next(i for i, line in enumerate(lines) if line.strip().lower() == "### layer order")
    except StopIteration:
        sys.exit("README.md has no '### Layer order' section")
    rows = []
    for line in lines[start + 1:]:
        if line.startswith("#"):
            break
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 2 or not cells[0].isdigit():
            continue
        for path in re.findall(r"`([^`]+)`", cells[1]):
            rows.append((int(cells[0]), path))
    if not rows:
        sys.exit("README.md's layer table has no rows")
    return rows


def layer_of(path, rows):
    """The layer of the deepest folder row above the path."""
    best = None
    for layer, folder in rows:
        if path.startswith(folder) and (best is None or len(folder) > len(best[1])):
            best = (layer, folder)
    return best[0] if best else None


def folder_findings(rows, files):
    """Rows that name no folder, or a folder that does not exist, and source folders with no row."""
    found = []
    for _, name in rows:
        if not name.endswith("/"):
            found.append(f"layer row names a module, not a folder: {name}")
        elif not os.path.isdir(os.path.join(ROOT, name)):
            found.append(f"layer row names no existing folder: {name}")
    listed = {name for _, name in rows}
    for folder in sorted({os.path.dirname(f) + "/" for f in files}):
        if folder not in listed:
            found.append(f"folder with no layer row: {folder}")
    return found


def object_cycles(build):
    """Cycles in the call graph of the runtime library's objects (defined and undefined symbols)."""
    objects = []
    for folder, _, names in os.walk(os.path.join(ROOT, build, "CMakeFiles", "runtime.dir")):
        objects += [os.path.join(folder, n) for n in names if n.endswith(".o")]
    if not objects:
        sys.exit(f"no runtime objects under {build}")
    defined, needed = {}, {}
    for obj in objects:
        name = os.path.relpath(obj, os.path.join(ROOT, build, "CMakeFiles", "runtime.dir"))
        module = module_of(name[:-len(".cpp.o")])
        listing = subprocess.run(["nm", "--defined-only", "-g", obj], capture_output=True, text=True).stdout
        for line in listing.splitlines():
            parts = line.split()
            # Inline functions and template instances are weak and may stand in many objects.
            if len(parts) == 3 and parts[1] in "TDBR":
                defined[parts[2]] = module
        listing = subprocess.run(["nm", "--undefined-only", obj], capture_output=True, text=True).stdout
        needed.setdefault(module, set()).update(line.split()[-1] for line in listing.splitlines() if line.strip())
    graph = {m: {defined[s] for s in symbols if s in defined and defined[s] != m} for m, symbols in needed.items()}
    return cycles(graph)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--objects", metavar="BUILD", help="also check the call graph of BUILD's runtime objects")
    args = parser.parse_args()

    files = tracked_sources()
    graph, edges = include_graph(files)
    problems = 0
    for component in cycles(graph):
        print("include cycle: " + " <-> ".join(component))
        problems += 1
    rows = readme_layers()
    for finding in folder_findings(rows, files):
        print(finding)
        problems += 1
    for source, header in edges:
        mine, theirs = layer_of(source, rows), layer_of(header, rows)
        if mine is not None and theirs is not None and theirs > mine:
            print(f"upward include: {source} (layer {mine}) -> {header} (layer {theirs})")
            problems += 1
    for source, header, what in platform_includes(files):
        print(f"platform header in the runtime: {source} includes <{header}>, {what} (belongs in platform/)")
        problems += 1
    if args.objects:
        for component in object_cycles(args.objects):
            print("call cycle: " + " <-> ".join(component))
            problems += 1
    modules = len(graph)
    print(f"{len(files)} files, {modules} modules, {len(edges)} includes: "
          + ("no findings" if problems == 0 else f"{problems} findings"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
