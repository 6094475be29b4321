#!/usr/bin/env python3
"""Checks that every include of engine/ and game/ points down the floors.

The floors are in scripts/layer_rules.json. Every quoted include is resolved
to a file of the project; the area of the including file must stand on a
higher floor than the area of the included file (areas of one floor never
include each other), and no "never" pair may appear. Production files and
test files are counted apart: tests may also include the content writers.
Every area found must be on a floor, so a new folder has to be placed.

The link graph (the DEPS of engine_library and target_link_libraries) is
checked for cycles as well, and every production source that registers a
seam must be on cmake/unity_skip.cmake (that list's own rule: a program holds
a seam exactly when it links the file that defines it).

Prints one line per break, "file:line: <area> (floor X) includes <area>
(floor Y)", test files' breaks after them, then the counts, and exits
non-zero when a production include breaks the floors, an area is on no floor,
the link graph has a cycle or a seam's source is missing from the skip list. A break the rules file lists under "waived"
is printed but does not fail.
"""
import fnmatch
import json
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RULES = os.path.join(ROOT, "scripts", "layer_rules.json")
SCANNED = ("engine", "game")
SOURCE_EXT = (".h", ".hpp", ".cpp", ".inl", ".c")
# Include roots in the order the build's include paths name them.
INCLUDE_ROOTS = ("engine", "engine/sys", "game", "tools", "")

INCLUDE_RE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def rel(path):
    return os.path.relpath(path, ROOT).replace(os.sep, "/")


def walk(top):
    for folder, dirs, files in os.walk(os.path.join(ROOT, top)):
        dirs[:] = sorted(d for d in dirs if not d.startswith("."))
        for name in sorted(files):
            if name.endswith(SOURCE_EXT):
                yield rel(os.path.join(folder, name))


def area_of(path):
    parts = path.split("/")
    if parts[0] == "engine":
        if len(parts) > 2 and parts[1] == "sys":
            return "/".join(parts[:3]) if len(parts) > 3 else "engine/sys"
        return "/".join(parts[:2]) if len(parts) > 2 else "engine"
    if parts[0] == "game":
        return "/".join(parts[:2]) if len(parts) > 2 else "game/app"
    if parts[0] == "tools":
        return "tools/*"
    if parts[0] == "bench":
        return "bench"
    return parts[0]


# --- which files are tests -------------------------------------------------

CALL_RE = re.compile(r"\b(engine_library|engine_tests|add_library|add_executable)\s*\(([^()]*(?:\([^()]*\)[^()]*)*)\)",
                     re.S)


def cmake_sources():
    """Maps each .cpp named by a CMake target of engine/ and game/ to True for
    test code (test binaries, test-support libraries) and False otherwise."""
    kinds = {}
    for top in SCANNED:
        for folder, dirs, files in os.walk(os.path.join(ROOT, top)):
            if "CMakeLists.txt" not in files:
                continue
            text = open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8").read()
            text = re.sub(r"#[^\n]*", "", text)
            for call, body in CALL_RE.findall(text):
                words = body.split()
                if not words:
                    continue
                name = words[0]
                test = (call == "engine_tests" or "test" in name or name.endswith("_synthetic"))
                for word in words[1:]:
                    if not word.endswith((".cpp", ".c")):
                        continue
                    word = word.replace("${PROJECT_SOURCE_DIR}", ROOT)
                    word = word.replace("${CMAKE_CURRENT_SOURCE_DIR}", folder)
                    path = rel(os.path.normpath(os.path.join(folder, word)))
                    # A file compiled into both stays production.
                    kinds[path] = kinds.get(path, True) and test
    return kinds


TEST_NAME_PATTERNS = ("*_test.cpp", "*_test_support.*", "*_test_util.*", "*_fixture.*", "*_test_fixture.*",
                      "*_test_writer.*", "*_test_classes.*", "*_test_set.*", "*_test_player.*", "test_*",
                      "write_test_file.h")


def is_test(path, kinds, support):
    if any(fnmatch.fnmatch(path, pattern) for pattern in support):
        return True
    if any(fnmatch.fnmatch(os.path.basename(path), pattern) for pattern in TEST_NAME_PATTERNS):
        return True
    stem, ext = os.path.splitext(path)
    if ext in (".cpp", ".c") and path in kinds:
        return kinds[path]
    return kinds.get(stem + ".cpp", False)


# --- the include graph -------------------------------------------------------

def resolver():
    by_name = {}
    for top in ("engine", "game", "tools", "bench"):
        for path in walk(top):
            by_name.setdefault(os.path.basename(path), []).append(path)

    def resolve(includer, text):
        candidates = [os.path.join(os.path.dirname(includer), text)]
        candidates += [os.path.join(root, text) for root in INCLUDE_ROOTS]
        for candidate in candidates:
            candidate = os.path.normpath(candidate).replace(os.sep, "/")
            if os.path.isfile(os.path.join(ROOT, candidate)):
                return candidate
        # Include folders of single targets (tools' own folders, test support).
        matches = [p for p in by_name.get(os.path.basename(text), []) if p.endswith("/" + text)]
        return matches[0] if len(matches) == 1 else None

    return resolve


def check_includes(rules):
    floor_of = {}
    for index, floor in enumerate(rules["floors"]):
        for area in floor["areas"]:
            floor_of[area] = (index, floor["floor"].split()[0])
    ignored = set(rules.get("ignore_areas", []))
    test_may = rules.get("tests_may_include", [])
    never = rules.get("never", [])
    kinds = cmake_sources()
    support = rules.get("support_files", [])
    resolve = resolver()

    waived = rules.get("waived", [])
    production, tests, waivers, unplaced = [], [], [], set()

    def floor_name(area):
        return floor_of[area][1] if area in floor_of else "none"

    for top in SCANNED:
        for path in walk(top):
            area = area_of(path)
            if area in ignored:
                continue
            if area not in floor_of:
                unplaced.add(area)
                continue
            test = is_test(path, kinds, support)
            lines = open(os.path.join(ROOT, path), encoding="utf-8", errors="replace").read().splitlines()
            for number, line in enumerate(lines, 1):
                match = INCLUDE_RE.match(line)
                if not match:
                    continue
                target = resolve(path, match.group(1))
                if target is None:
                    continue
                other = area_of(target)
                if other == area or other in ignored:
                    continue
                reason = None
                for low, high, why in never:
                    if fnmatch.fnmatch(area, low) and fnmatch.fnmatch(other, high):
                        reason = why
                        break
                if reason is None and other in floor_of:
                    if floor_of[other][0] >= floor_of[area][0]:
                        reason = "same floor" if floor_of[other][0] == floor_of[area][0] else "higher floor"
                elif reason is None and other.startswith(("engine/", "game/")):
                    unplaced.add(other)
                    reason = "area on no floor"
                if reason is None:
                    continue
                if test and any(fnmatch.fnmatch(other, allowed) for allowed in test_may):
                    continue
                text = "%s:%d: %s (floor %s) includes %s (floor %s): %s" % (
                    path, number, area, floor_name(area), other, floor_name(other), reason)
                if any(path == file and other == included for file, included, why in waived):
                    waivers.append(text)
                else:
                    (tests if test else production).append(text)
    return production, tests, waivers, unplaced


# --- the link graph ----------------------------------------------------------

LINK_CALL_RE = re.compile(r"\b(engine_library|target_link_libraries)\s*\(([^()]*(?:\([^()]*\)[^()]*)*)\)", re.S)
LINK_KEYWORDS = {"SOURCES", "DEPS", "PRIVATE_DEPS", "INCLUDE_ROOT", "PUBLIC", "PRIVATE", "INTERFACE"}


def link_graph():
    edges = {}
    for folder, dirs, files in os.walk(ROOT):
        dirs[:] = [d for d in dirs if not d.startswith(".") and d != "build" and not d.startswith("build")]
        if "CMakeLists.txt" not in files:
            continue
        text = re.sub(r"#[^\n]*", "", open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8").read())
        for call, body in LINK_CALL_RE.findall(text):
            words = body.split()
            if not words:
                continue
            name, section = words[0], None if call == "engine_library" else "DEPS"
            for word in words[1:]:
                if word in LINK_KEYWORDS:
                    section = word if word not in ("PUBLIC", "PRIVATE", "INTERFACE") else "DEPS"
                    continue
                if section in ("DEPS", "PRIVATE_DEPS") and re.fullmatch(r"[A-Za-z0-9_]+", word):
                    edges.setdefault(name, set()).add(word)
    return edges


def cycles(edges):
    """Strongly connected components of more than one target (Tarjan)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(edges.get(node, ())):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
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
    for node in sorted(edges):
        if node not in index:
            visit(node)
    return found


# --- seams and unity batches -------------------------------------------------

UNITY_SKIP = os.path.join(ROOT, "cmake", "unity_skip.cmake")
SEAM_RE = re.compile(r"^\s*(?:static\s+)?(?:const\s+)?CSeamRegistration\s+\w+\s*[({]", re.M)
SKIP_RE = re.compile(r"^\s+(\S+\.(?:cpp|c))\s*$", re.M)


def seams_outside_the_skip_list(rules):
    """The production sources that register a seam but are not on the unity
    skip list: a batch that pulled one in would bring its seam along into a
    program that never uses it."""
    skipped = set(SKIP_RE.findall(open(UNITY_SKIP, encoding="utf-8").read()))
    kinds = cmake_sources()
    support = rules.get("support_files", [])
    missing = []
    for top in ("engine", "game", "tools", "bench"):
        for path in walk(top):
            if not path.endswith((".cpp", ".c")) or path in skipped or is_test(path, kinds, support):
                continue
            if SEAM_RE.search(open(os.path.join(ROOT, path), encoding="utf-8", errors="replace").read()):
                missing.append(path)
    return missing


def main():
    rules = json.load(open(RULES, encoding="utf-8"))
    production, tests, waivers, unplaced = check_includes(rules)
    for line in production:
        print(line)
    for line in tests:
        print("test: " + line)
    for line in waivers:
        print("waived: " + line)
    for area in sorted(unplaced):
        print("%s: area on no floor (place it in %s)" % (area, rel(RULES)))
    loops = cycles(link_graph())
    for loop in loops:
        print("link cycle: " + " <-> ".join(loop))
    unbatched = seams_outside_the_skip_list(rules)
    for path in unbatched:
        print("%s: registers a seam but is not on %s" % (path, rel(UNITY_SKIP)))
    print("layers: %d production include(s) and %d test include(s) break the floors (%d waived); "
          "%d area(s) on no floor; %d link cycle(s); %d seam source(s) off the unity skip list" % (
              len(production), len(tests), len(waivers), len(unplaced), len(loops), len(unbatched)))
    # Test files are reported but do not fail the check: a test may reach
    # sideways for a fixture. Production includes, unplaced areas, link
    # cycles and seam sources batched with others do.
    return 1 if production or unplaced or loops or unbatched else 0


if __name__ == "__main__":
    sys.exit(main())
