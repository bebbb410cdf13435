#!/usr/bin/env python3
"""Runs a list of boundary mutants against the tests that should kill them.

Each mutant changes one piece of text on one line of a source file (a
comparison flipped, a limit shifted by one, a check dropped). For each, the
script applies the change, builds the test program that should notice it in
the checked build, runs that program (with a gtest filter when the list
gives one) and puts the file back, whatever happened. A mutant is killed
when the program fails, crashes or runs past its time; it survives when the
program passes. A mutant that does not build is reported as such and is not
counted.

The list is a file of JSON objects, one a line (lines starting with # and
blank lines are skipped):
  {"name": "...", "file": "path/from/the/root", "line": 123,
   "from": "text on that line", "to": "its replacement",
   "program": "test program target", "filter": "Suite.Test:Other.*",
   "why": "why it survives (optional)", "equivalent": true (optional)}
A mutant marked equivalent changes nothing any test could see (another
check guards the same case); it is run all the same, and counted apart.
"program" and "filter" may also be lists of the same length: each program
runs with its filter ("" for none), and the first that fails kills.
"line" is where the text is expected; when the file has moved on, the text
is looked for in the whole file and must occur there exactly once.

  scripts/mutants.py LIST [--build DIR] [--only NAME ...] [--timeout S]
"""

import argparse
import json
import os
import pathlib
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent


def load(path):
    mutants = []
    for number, line in enumerate(pathlib.Path(path).read_text().splitlines(), 1):
        text = line.strip()
        if not text or text.startswith("#"):
            continue
        try:
            m = json.loads(text)
        except json.JSONDecodeError as e:
            sys.exit(f"{path}:{number}: {e}")
        for key in ("name", "file", "line", "from", "to", "program"):
            if key not in m:
                sys.exit(f"{path}:{number}: no {key}")
        programs = m["program"] if isinstance(m["program"], list) else [m["program"]]
        filters = m.get("filter", "")
        filters = filters if isinstance(filters, list) else [filters] * len(programs)
        if len(filters) != len(programs):
            sys.exit(f"{path}:{number}: a filter for each program")
        m["runs"] = list(zip(programs, filters))
        mutants.append(m)
    return mutants


def locate(lines, m):
    """The index of the line that holds the mutant's text, or raises."""
    hint = m["line"] - 1
    if 0 <= hint < len(lines) and lines[hint].count(m["from"]) == 1:
        return hint
    found = [i for i, l in enumerate(lines) if m["from"] in l]
    if len(found) != 1 or lines[found[0]].count(m["from"]) != 1:
        raise ValueError(f'"{m["from"]}" occurs {len(found)} times in {m["file"]}, not on line {m["line"]}')
    return found[0]


def find_program(build, target):
    for path in build.rglob(target):
        if path.is_file() and os.access(path, os.X_OK):
            return path
    raise FileNotFoundError(f"no program {target} under {build}")


def build_target(build, target):
    r = subprocess.run(["cmake", "--build", str(build), "-j4", "--target", target],
                       capture_output=True, text=True, errors="replace")
    return r.returncode == 0, r.stdout[-3000:] + r.stderr[-3000:]


def run_program(build, target, test_filter, timeout):
    program = find_program(build, target)
    command = [str(program)]
    if test_filter:
        command.append("--gtest_filter=" + test_filter)
    env = dict(os.environ)
    env.setdefault("LSAN_OPTIONS", f"suppressions={ROOT}/scripts/lsan.supp:print_suppressions=0")
    env.setdefault("UBSAN_OPTIONS", "halt_on_error=1:print_stacktrace=1")
    try:
        # Output is read leniently: tests print the library's single-byte text.
        r = subprocess.run(command, cwd=program.parent, env=env, capture_output=True, text=True,
                           errors="replace",
                           timeout=timeout)
    except subprocess.TimeoutExpired:
        return False, "ran past its time"
    if r.returncode == 0:
        return True, ""
    failed = [l.split("]", 1)[1].strip().split(" ")[0] for l in r.stdout.splitlines()
              if l.startswith("[  FAILED  ]") and "listed below" not in l and "test," not in l]
    if failed:
        return False, " ".join(sorted(set(failed)))
    tail = (r.stderr or r.stdout).strip().splitlines()
    return False, "%s ended with status %d: %s" % (target, r.returncode, tail[-1][:120] if tail else "")


def run_tests(build, m, timeout):
    """(passed, which tests failed): the programs in turn, up to a failure."""
    for target, test_filter in m["runs"]:
        passed, why = run_program(build, target, test_filter, timeout)
        if not passed:
            return False, why
    return True, ""


def build_all(build, m):
    for target, _ in m["runs"]:
        built, log = build_target(build, target)
        if not built:
            return False, log
    return True, ""


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("list")
    parser.add_argument("--build", default=str(ROOT / "build-check"))
    parser.add_argument("--only", nargs="*", help="names of the mutants to run")
    parser.add_argument("--timeout", type=float, default=600)
    args = parser.parse_args()
    build = pathlib.Path(args.build).resolve()
    mutants = [m for m in load(args.list) if not args.only or m["name"] in args.only]

    # The tests must pass on the code as it is, or no kill means anything.
    targets = sorted({t for m in mutants for t, _ in m["runs"]})
    for target in targets:
        ok, log = build_target(build, target)
        if not ok:
            sys.exit(f"{target} does not build unmutated:\n{log}")
    seen = set()
    for m in mutants:
        for run in m["runs"]:
            if run in seen:
                continue
            seen.add(run)
            passed, why = run_program(build, run[0], run[1], args.timeout)
            if not passed:
                sys.exit(f"{run[0]} {run[1]}: the tests fail unmutated: {why}")

    results = []
    for m in mutants:
        path = ROOT / m["file"]
        original = path.read_text()
        lines = original.split("\n")
        try:
            at = locate(lines, m)
        except ValueError as e:
            results.append((m, "not applied", str(e)))
            continue
        lines[at] = lines[at].replace(m["from"], m["to"], 1)
        start = time.time()
        try:
            path.write_text("\n".join(lines))
            built, log = build_all(build, m)
            if not built:
                results.append((m, "does not build", ""))
            else:
                passed, why = run_tests(build, m, args.timeout)
                results.append((m, "survived" if passed else "killed", why))
        finally:
            path.write_text(original)
        print(f'{m["name"]}: {results[-1][1]} {results[-1][2]} ({time.time() - start:.0f} s)', flush=True)
    # Leave the programs built from the code as it is.
    for target in targets:
        build_target(build, target)

    counted = [r for r in results if r[1] in ("killed", "survived")]
    killed = sum(1 for r in counted if r[1] == "killed")
    print()
    print("| mutant | where | change | result | by |")
    print("|---|---|---|---|---|")
    for m, result, why in results:
        by = why if result == "killed" else m.get("why", why)
        if result == "survived" and m.get("equivalent"):
            result = "survived (equivalent)"
        def cell(text):
            return text.replace("|", "\\|")

        print(f'| {m["name"]} | {m["file"]}:{m["line"]} | `{cell(m["from"])}` -> `{cell(m["to"])}` | {result} '
              f'| {cell(by)} |')
    same = [r for r in counted if r[0].get("equivalent")]
    print(f"\n{killed} of {len(counted)} killed", end="")
    if same:
        print(f"; {len(same)} marked as changing nothing a test can see, "
              f"{killed} of the other {len(counted) - len(same)} killed", end="")
    print()
    return 0


if __name__ == "__main__":
    sys.exit(main())
