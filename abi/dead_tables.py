#!/usr/bin/env python3
"""The checked module's dead tables, held to the live tables they replace and to the record.

    dead_tables.py BUILD_DIR [--self-test]

A released object of the checked module keeps its storage, and each of its table pointers is
pointed at a dead table (src/frame/DeadObjects.cpp). Every slot is thiscall: the caller pushes
the arguments of the slot it meant to call and the callee pops them, so a dead entry that takes
other parameters than the live slot moves the caller's stack pointer, and a table shorter than
the live one hands out whatever lies behind it. clang lays out each live class and each dead
table as BUILD_DIR compiles DeadObjects.cpp (the MinGW layout of the module), and the check
holds:

- each class of the record's `class kX object:` lines to the interfaces named there: every table
  pointer of the class is the pointer of one of them, and each has a dead table;
- each dead table to the live one, slot by slot: as many slots, each with the live slot's name,
  parameters and result, so each pops the same number of bytes; the trailing slots the record
  does not hold (destructors, OnContextSet, RegisterCallBack) included;
- the slots the record holds to its `X slot N mingw` lines.

With --self-test it also plants faults in a scratch copy of DeadObjects.cpp and fails unless
each one is caught.
"""

import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

# The check runs from the build; it leaves no compiled copy of contract.py in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import contract  # noqa: E402

SOURCE = os.path.join(contract.ROOT, "src", "frame", "DeadObjects.cpp")

# Types of one 32-bit stack slot, as the module's headers name them; pointers are too.
FOUR_BYTES = {"U32", "I32", "HWND", "int", "unsigned int", "CThreadPoolCallBack::Hold"}


class Slot:
    def __init__(self, result, name, params, kind):
        self.result = result
        self.name = name
        self.params = params
        self.kind = kind

    def signature(self):
        if self.name == "~":
            return "destructor [%s]" % self.kind
        text = "%s(%s)" % (self.name, ", ".join(self.params))
        return "%s %s" % (self.result, text) if self.result else text

    def argument_bytes(self):
        for param in self.params:
            if not (param.endswith("*") or param in FOUR_BYTES):
                raise contract.ContractError("cannot tell how many bytes a %s argument takes" %
                                             param)
        if not (self.result in ("", "void") or self.result.endswith("*") or
                self.result in FOUR_BYTES):
            raise contract.ContractError("a %s result is passed in memory: not described" %
                                         self.result)
        return 4 * len(self.params)


def read_entry(text):
    """A slot of a dump entry: `I32 CThreadPool::AddJob(IThreadWorker *, U32) [...]`."""
    kind = ""
    while True:
        match = re.search(r"\s*\[([^\[\]]*)\]$", text)
        if not match:
            break
        if match.group(1) in ("complete", "deleting", "pure"):
            kind = match.group(1)
        text = text[:match.start()]
    start, end = contract.last_group(text)
    params = contract.split_top_level(text[start + 1:end])
    head, depth, cut = text[:start], 0, -1
    for i in range(len(head) - 1, -1, -1):
        if head[i] in ">)":
            depth += 1
        elif head[i] in "<(":
            depth -= 1
        elif head[i] == " " and depth == 0:
            cut = i
            break
    result, qualified = head[:cut + 1], head[cut + 1:]
    # `void *Class::Slot(...)`: the result's stars stand against the name.
    while qualified[:1] in ("*", "&"):
        result, qualified = result + qualified[0], qualified[1:]
    depth, name_at = 0, 0
    for i, c in enumerate(qualified):
        if c in "<(":
            depth += 1
        elif c in ">)":
            depth -= 1
        elif qualified.startswith("::", i) and depth == 0:
            name_at = i + 2
    name = qualified[name_at:]
    if name.startswith("~"):
        name = "~"
    return Slot(contract.tidy(result), name, params, kind)


class Table:
    """One table pointer's slots, at an offset in its object, and the interfaces it serves."""

    def __init__(self, offset):
        self.offset = offset
        self.names = []
        self.entries = []
        self.slots = []


def read_vtables(dump):
    """[(class, [Table])] from -fdump-vtable-layouts, in the dump's order."""
    found, tables = [], None
    for line in dump.splitlines():
        match = re.match(r"^Vtable for '(.+)' \(\d+ entr(?:y|ies)\)\.$", line)
        if match:
            tables = []
            found.append((match.group(1), tables))
            continue
        if tables is None:
            continue
        if not line.strip():
            tables = None
            continue
        match = re.match(r"^\s+-- \((.+), (\d+)\) vtable address --$", line)
        if match:
            tables[-1].names.append(match.group(1).replace("quenfar::", ""))
            continue
        match = re.match(r"^\s+\d+ \| (.*)$", line)
        if not match:
            continue
        entry = match.group(1)
        offset = re.match(r"^offset_to_top \((-?\d+)\)$", entry)
        if offset:
            tables.append(Table(-int(offset.group(1))))
        elif not entry.endswith(" RTTI"):
            tables[-1].entries.append(entry)
            tables[-1].slots.append(read_entry(entry))
    return found


DEAD = re.compile(r"\(anonymous namespace\)::Dead\w+<(\w+), quenfar::(\w+)>::")


def dead_tables(vtables):
    """{(class, interface): Table} of the DeadTable classes."""
    dead = {}
    for name, tables in vtables:
        if name != "(anonymous namespace)::DeadTable":
            continue
        if len(tables) != 1:
            raise contract.ContractError("a dead table with %d table pointers: placed over one "
                                         "pointer of a released object, it would write past it" %
                                         len(tables))
        match = DEAD.search(tables[0].entries[0]) if tables[0].entries else None
        if not match:
            raise contract.ContractError("cannot tell which class a dead table is for: %r" %
                                         tables[0].entries[:1])
        dead[(match.group(1), match.group(2))] = tables[0]
    return dead


def recorded_classes(record):
    """[(class, [interfaces])] from `class kX object: C, main interface I, also J, K`."""
    classes = []
    for key, value in record.items():
        if not (key.startswith("class ") and key.endswith(" object")):
            continue
        parts = value.split(", ")
        interfaces = []
        for part in parts[1:]:
            interfaces.append(re.sub(r"^(main interface|also) ", "", part))
        classes.append((parts[0], interfaces))
    return classes


def recorded_slots(record, interface):
    slots, index = [], 0
    while ("%s slot %d mingw" % (interface, index)) in record:
        fact = record["%s slot %d mingw" % (interface, index)].split(" = ")[0]
        convention, rest = fact.split(" ", 1)
        slot = read_entry(rest)
        slot.convention = convention
        slots.append(slot)
        index += 1
    return slots


def check(vtables, record):
    """(problems, one line per class)."""
    problems, lines = [], []
    live = {name: tables for name, tables in vtables}
    dead = dead_tables(vtables)
    for cls, interfaces in recorded_classes(record):
        if cls not in live:
            problems.append("no layout of %s in DeadObjects.cpp: its released objects keep no "
                            "dead tables" % cls)
            continue
        described = []
        for table in live[cls]:
            served = [i for i in interfaces if i in table.names]
            if len(served) != 1:
                problems.append("%s: the table pointer at offset %d (%s) is not the pointer of "
                                "one interface the record names for it (%s)" %
                                (cls, table.offset, ", ".join(table.names), ", ".join(interfaces)))
                continue
            interface = served[0]
            replacement = dead.get((cls, interface))
            if replacement is None:
                problems.append("%s: no dead table for its %s pointer at offset %d" %
                                (cls, interface, table.offset))
                continue
            where = "%s's dead %s table" % (cls, interface)
            if len(replacement.slots) != len(table.slots):
                problems.append("%s has %d slots, the live table %d" %
                                (where, len(replacement.slots), len(table.slots)))
            for index, (ours, theirs) in enumerate(zip(replacement.slots, table.slots)):
                try:
                    popped, pushed = ours.argument_bytes(), theirs.argument_bytes()
                except contract.ContractError as error:
                    problems.append("%s slot %d: %s" % (where, index, error))
                    continue
                if (ours.name, ours.kind, ours.params, ours.result) != (
                        theirs.name, theirs.kind, theirs.params, theirs.result):
                    problems.append("%s slot %d is `%s`, popping %d bytes; the live slot is "
                                    "`%s`, popping %d" % (where, index, ours.signature(), popped,
                                                          theirs.signature(), pushed))
            published = recorded_slots(record, interface)
            if not published:
                problems.append("the record holds no slots of %s" % interface)
            for index, (ours, fact) in enumerate(zip(replacement.slots, published)):
                if fact.convention != "thiscall" or (ours.name, ours.params, ours.result) != (
                        fact.name, fact.params, fact.result):
                    problems.append("%s slot %d is `%s`; abi/Quenfar.abi records `%s %s`" %
                                    (where, index, ours.signature(), fact.convention,
                                     fact.signature()))
            described.append("%s %d slot%s (%d recorded)" %
                             (interface, len(table.slots), "s"[:len(table.slots) != 1],
                              len(published)))
        lines.append("%s: %s" % (cls, "; ".join(described)))
    return problems, lines


def dump_command(build, source):
    """The build's command for DeadObjects.cpp, made to dump its layouts instead of compiling."""
    with open(os.path.join(build, "compile_commands.json")) as commands:
        for entry in json.load(commands):
            if os.path.realpath(entry["file"]) == os.path.realpath(SOURCE):
                break
        else:
            raise contract.ContractError("%s does not compile DeadObjects.cpp: configure it with "
                                         "QF_DEAD_OBJECTS (preset win32-clang-checked)" % build)
    words, command, skip = shlex.split(entry["command"]), [], False
    for word in words:
        if skip:
            skip = False
        elif word == "-o":
            skip = True
        elif word != "-c" and os.path.realpath(os.path.join(entry["directory"], word)) != \
                os.path.realpath(SOURCE):
            command.append(word)
    command += ["-O0", "-S", "-emit-llvm", "-o", os.devnull, "-Xclang", "-fdump-vtable-layouts",
                os.path.abspath(source)]
    return command, entry["directory"]


def layouts(build, source):
    command, directory = dump_command(build, source)
    return read_vtables(contract.run(command, cwd=directory))


# Faults a dead table could be given, each of which must fail the check.
PLANTED = (
    ("the pool's RegisterCallBack taking one parameter fewer",
     "RegisterCallBack(IThreadWorker*, IThreadWorkerCallBack*) {",
     "RegisterCallBack(IThreadWorker*) {"),
    ("OnContextSet taking a parameter",
     "virtual void OnContextSet() {", "virtual void OnContextSet(U32) {"),
    ("the deferred-call service's copy of OnInterval left out of its main table",
     "    virtual I32 OnInterval(U32) {\n"
     "        CalledAfterRelease<CCommonAsynImpl>(\"OnInterval\");\n"
     "        return 0;\n"
     "    }\n",
     ""),
    ("the pool's second base left with its live table",
     ",\n               Over<CThreadPool, IThreadPoolCallBackInterface>(o)",
     ""),
    ("an extra slot in the directory's dead table, taking a 64-bit value",
     "    void UnregisterGlobalInterface(U32) override {",
     "    void UnregisterGlobalInterface(U32) override {}\n"
     "    virtual void UnregisterGlobalInterface(unsigned long long) {"),
)


def self_test(build, record, work):
    with open(SOURCE) as original:
        text = original.read()
    jobs = []
    for index, (what, old, new) in enumerate(PLANTED):
        if text.count(old) != 1:
            jobs.append((what, None))
            continue
        planted = text.replace(old, new)
        path = os.path.join(work, "planted%d.cpp" % index)
        with open(path, "w") as out:
            out.write(planted)
        jobs.append((what, path))

    def caught(job):
        what, path = job
        if path is None:
            return "%s: the plant no longer applies to DeadObjects.cpp" % what
        # Each plant compiles: it is the check that must see it, not the compiler.
        try:
            problems, _ = check(layouts(build, path), record)
        except contract.ContractError as error:
            return "%s: %s" % (what, error)
        return None if problems else "%s: not caught" % what

    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        return [miss for miss in pool.map(caught, jobs) if miss]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", help="a build folder configured with QF_DEAD_OBJECTS")
    parser.add_argument("--self-test", action="store_true",
                        help="also plant faults in a scratch copy and see each one caught")
    options = parser.parse_args()
    record = contract.read_record()
    if record is None:
        print("dead tables: no abi/Quenfar.abi", file=sys.stderr)
        return 2
    try:
        problems, lines = check(layouts(options.build, SOURCE), record)
    except contract.ContractError as error:
        print("dead tables: cannot read the layouts: %s" % error, file=sys.stderr)
        return 2
    for line in lines:
        print("dead tables: %s" % line)
    contract.report("dead tables: a released object's tables do not match the live ones:",
                    problems)
    status = 1 if problems else 0
    if options.self_test and status == 0:
        os.makedirs(os.path.join(options.build, "tmp"), exist_ok=True)
        with tempfile.TemporaryDirectory(dir=os.path.join(options.build, "tmp")) as work:
            missed = self_test(options.build, record, work)
        contract.report("dead tables: the check missed planted faults:", missed)
        status = 1 if missed else 0
        if not missed:
            print("dead tables: %d of %d planted faults caught" % (len(PLANTED), len(PLANTED)))
    if status == 0:
        print("dead tables: every class's dead tables match its live tables, slot by slot, and "
              "abi/Quenfar.abi")
    return status


if __name__ == "__main__":
    sys.exit(main())
