#!/usr/bin/env python3
"""Fails when a file of src/ includes a folder that stands above its own, or the system.

The folders of src/ stand on floors, written once in the README's code map as one line of
the form `base < platform < store < ...` (lowest first). A file may include its own folder
and every folder below it, never one above.

Only platform/ speaks to the operating system: elsewhere an angle include must name a C++
standard header or a library the folder wraps (LIBRARIES below).

  include_floors.py --src SRC --readme README.md   check the tree
  include_floors.py --self-test                    check that the check itself bites
"""

import argparse
import contextlib
import io
import os
import re
import sys
import tempfile

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
ANGLE_INCLUDE = re.compile(r"^\s*#\s*include\s*<([^>]+)>")
# The folder that may include everything the system offers.
SYSTEM_FOLDER = "platform"
CXX_STANDARD = frozenset(
    """
    algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv
    chrono cinttypes climits clocale cmath codecvt compare complex concepts condition_variable
    coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar
    cwctype deque exception execution filesystem format forward_list fstream functional future
    initializer_list iomanip ios iosfwd iostream istream iterator latch limits list locale map
    memory memory_resource mutex new numbers numeric optional ostream queue random ranges ratio
    regex scoped_allocator semaphore set shared_mutex source_location span sstream stack
    stdexcept stop_token streambuf string string_view syncstream system_error thread tuple
    type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector
    version
    """.split()
)
# Each library's headers (a file name, or a folder ending in "/"), and the folders that
# wrap it; "*" is every folder.
LIBRARIES = [
    (("nlohmann/",), "*"),  # JSON, wherever it is read or written
    (("unicode/",), ("base",)),  # ICU, behind base/text
    (("sqlite3.h",), ("store",)),
    (("httplib.h", "zlib.h"), ("kitchen",)),
    (("curl/",), ("cloud",)),
    (("openssl/",), ("menu", "printing")),  # the PIN digest; a logo's base64
    (("png.h", "jpeglib.h"), ("printing",)),
    (("gtk/", "gdk/", "glib.h", "glib/", "gio/", "webkit2/", "libsoup/"), ("window",)),
]
ORDER_LINE = re.compile(r"^\s*([a-z_]+(?:\s*<\s*[a-z_]+)+)\s*$")
SECTION = "## Code map"


def read_floors(readme):
    """The folders from the code map's order line, lowest first; raises ValueError."""
    with open(readme, encoding="utf-8") as f:
        lines = f.read().splitlines()
    try:
        start = lines.index(SECTION)
    except ValueError:
        raise ValueError(f"{readme}: no section '{SECTION}'") from None
    found = []
    for line in lines[start + 1 :]:
        if line.startswith("## "):
            break
        m = ORDER_LINE.match(line)
        if m:
            found.append([name.strip() for name in m.group(1).split("<")])
    if len(found) != 1:
        raise ValueError(
            f"{readme}: the section '{SECTION}' needs exactly one line of the form "
            f"'base < platform < ...', found {len(found)}"
        )
    floors = found[0]
    twice = sorted({f for f in floors if floors.count(f) > 1})
    if twice:
        raise ValueError(f"{readme}: the floors name {', '.join(twice)} twice")
    return floors


def included_folder(src, path, include, folders):
    """The folder of src/ an include line names, or None for one outside src/."""
    # A quoted include is looked up beside the file first, so "../x/y.h" counts too.
    beside = os.path.normpath(os.path.join(os.path.dirname(path), include))
    rel = os.path.relpath(beside, src)
    if os.path.exists(beside) and not rel.startswith(".."):
        parts = rel.split(os.sep)
        return parts[0] if len(parts) > 1 else None
    first = include.split("/")[0]
    return first if "/" in include and first in folders else None


def library_allowed(header, own):
    """Whether a file of src/<own>/ may include <header>."""
    if own == SYSTEM_FOLDER or header in CXX_STANDARD:
        return True
    for headers, folders in LIBRARIES:
        if folders != "*" and own not in folders:
            continue
        if any(header.startswith(h) if h.endswith("/") else header == h for h in headers):
            return True
    return False


def check(src, floors):
    """Every fault as one line of text; empty when the tree keeps to the floors."""
    rank = {name: i for i, name in enumerate(floors)}
    order = " < ".join(floors)
    folders = {e.name for e in os.scandir(src) if e.is_dir()}
    faults = [
        f"src/{name}/ stands on no floor: add it to the order ({order})"
        for name in sorted(folders - rank.keys())
    ]
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for file in sorted(files):
            if not file.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(root, file)
            rel = os.path.relpath(path, src)
            own = rel.split(os.sep)[0] if os.sep in rel else None
            if own is None:
                faults.append(f"src/{rel} lies in no folder of src/")
                continue
            if own not in rank:
                continue  # already reported for its folder
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    angle = ANGLE_INCLUDE.match(line)
                    if angle and not library_allowed(angle.group(1), own):
                        faults.append(
                            f"src/{rel}:{number}: includes <{angle.group(1)}>, a system header "
                            f"or a library {own}/ does not wrap: only src/{SYSTEM_FOLDER}/ "
                            f"speaks to the system"
                        )
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = included_folder(src, path, m.group(1), folders)
                    if target is None or target == own:
                        continue
                    if target not in rank:
                        faults.append(
                            f"src/{rel}:{number}: includes \"{m.group(1)}\" from src/{target}/, "
                            f"which stands on no floor ({order})"
                        )
                    elif rank[target] > rank[own]:
                        faults.append(
                            f"src/{rel}:{number}: includes \"{m.group(1)}\", but {target} "
                            f"stands above {own} ({order})"
                        )
    return faults


def run(src, readme):
    try:
        floors = read_floors(readme)
    except (OSError, ValueError) as e:
        print(f"include_floors: {e}", file=sys.stderr)
        return 2
    faults = check(src, floors)
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(
            f"include_floors: {len(faults)} include(s) climb the floors or reach past "
            f"src/{SYSTEM_FOLDER}/",
            file=sys.stderr,
        )
        return 1
    print(
        f"include_floors: every include of src/ keeps to {' < '.join(floors)}, "
        f"and only src/{SYSTEM_FOLDER}/ includes the system"
    )
    return 0


def quietly(function, *args):
    with contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(io.StringIO()):
        return function(*args)


def self_test():
    """A tiny tree: clean first, then with each kind of climb the check must report."""
    readme_text = (
        "# X\n\n## Code map\n\nFloors, lowest first:\n\n```\nbase < platform < store < sales\n```\n"
    )
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "src")
        readme = os.path.join(tmp, "README.md")
        with open(readme, "w", encoding="utf-8") as f:
            f.write(readme_text)

        def put(rel, text):
            path = os.path.join(src, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)

        put("base/a.h", "#pragma once\n#include <string>\n#include <nlohmann/json.hpp>\n")
        put("platform/p.cpp", "#include <sys/socket.h>\n#include <unistd.h>\n#include <cstring>\n")
        put("store/b.h", '#include "base/a.h"\n#include "store/c.h"\n#include <sqlite3.h>\n')
        put("store/c.h", '#pragma once\n// #include "sales/g.h" is named in a comment only\n')
        put("sales/d.cpp", '#include "store/b.h"\n#include "g.h"\n')
        put("sales/g.h", "#pragma once\n")
        failures = []
        floors = read_floors(readme)
        if floors != ["base", "platform", "store", "sales"]:
            failures.append(f"read the floors as {floors}")
        if check(src, floors):
            failures.append(f"a clean tree was reported: {check(src, floors)}")

        cases = [
            ("base/a.cpp", '#include "store/b.h"\n', 'src/base/a.cpp:1: includes "store/b.h"'),
            ("store/f.cpp", '#include "../sales/g.h"\n', 'src/store/f.cpp:1: includes "../sales/g.h"'),
            ("shell/h.cpp", '#include "base/a.h"\n', "src/shell/ stands on no floor"),
            ("sales/s.cpp", "#include <vector>\n#include <unistd.h>\n", "src/sales/s.cpp:2: includes <unistd.h>"),
            ("store/t.cpp", "#include <sys/stat.h>\n", "src/store/t.cpp:1: includes <sys/stat.h>"),
            ("base/u.h", "#include <string.h>\n", "src/base/u.h:1: includes <string.h>"),
            ("sales/v.cpp", "#include <sqlite3.h>\n", "src/sales/v.cpp:1: includes <sqlite3.h>"),
        ]
        for rel, text, expected in cases:
            put(rel, text)
            faults = check(src, floors)
            if not any(expected in fault for fault in faults):
                failures.append(f"{rel}: expected '{expected}', got {faults}")
            if quietly(run, src, readme) != 1:
                failures.append(f"{rel}: the check did not fail")
            os.remove(os.path.join(src, rel))
            if os.path.isdir(os.path.join(src, "shell")):
                os.rmdir(os.path.join(src, "shell"))

        for broken in ("# X\n", "## Code map\n\nno order here\n", "## Code map\n\na < b < a\n"):
            with open(readme, "w", encoding="utf-8") as f:
                f.write(broken)
            if quietly(run, src, readme) != 2:
                failures.append(f"a README without a sound order was accepted: {broken!r}")

    for failure in failures:
        print(f"include_floors self-test: {failure}", file=sys.stderr)
    if failures:
        return 1
    print("include_floors self-test: climbing includes are reported")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--src", help="the src/ folder")
    parser.add_argument("--readme", help="the README.md holding the code map")
    parser.add_argument("--self-test", action="store_true", help="check the check")
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    if not args.src or not args.readme:
        parser.error("--src and --readme are needed")
    return run(args.src, args.readme)


if __name__ == "__main__":
    sys.exit(main())
