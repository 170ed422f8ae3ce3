#!/usr/bin/env python3
"""programclasses.py POURDECK WRENCHDECK: each program links only its own
classes and the shared ones.

The two programs have classes of the same names (Event, EventSignaler,
Application), so the names alone cannot tell them apart. Two checks on the
symbol tables of the built programs (nm from binutils):

1. By name (nm -C): Pourdeck shows none of the service program's classes
   below, nor the members that only the service program's Event and
   EventSignaler have; Wrenchdeck shows none of Pourdeck's own classes, nor
   the members that only Pourdeck's Event and EventSignaler have. Each
   program must show its own forms, so that an empty or stripped symbol
   table cannot pass.
2. By source (nm -C -l, the debug line information): no symbol of Pourdeck
   comes from core/ (outside core/shared/), controllerlink/ (outside
   controllerlink/enums/), tools/ or the service pages, nor from the
   generated code of those libraries; no symbol of Wrenchdeck comes from
   pourdeck/ or Pourdeck's generated code. This covers the classes of the
   same name and every class added later. Without line information (a
   build without -g) it says so and checks by name only.
"""
import os
import re
import subprocess
import sys

SERVICE_CLASSES = [
    # controllerlink/ and controllerlink/control/
    "ZemloThread", "ZemloThreadFSM", "ZemloCom", "ZemloControl", "ZemloMerchThread",
    "ZemloTestThread", "ZemloConfigQml", "ZemloRecorder", "ZemloResultCache",
    "ZemloSerialTransport", "QuencoComPort", "QuencoFrameReceiver", "ZemloFrameEncoder",
    # core/ (the service program's core)
    "IdleTimer", "Rebooter", "AutoUpdater", "TimerControl", "SystemMessagesExt",
    "QMLSystemMessagesController", "EngineeringPassword", "PagePaths", "Settings",
    # tools/
    "FileHelper", "QMLWallController", "QMLNetInfoController", "QMLNetworkSetupController",
    "QMLDateTimeController", "QMLFileView", "MarketingDataExport", "Screenshot",
    "NetworkManagerWiredDevice",
    # core/wrenchdeck/
    "WrenchdeckContext",
]
# Members only the service program's forms of the shared class names have.
SERVICE_MEMBERS = ["Event::getInstance()", "Event::startSnapshotServer()",
                   "EventSignaler::getInstance()"]

POUR_CLASSES = [
    "PourQueue", "Valvekeep", "StatsController", "StatsThread", "TempController",
    "CrewServiceController", "SelectionItem", "MultiTouchHandler", "ElapsedTimer",
    "PourdeckContext",
]
# Members only Pourdeck's forms of the shared class names have.
POUR_MEMBERS = ["Event::createInstance()", "Event::setViewer(QQuickWindow*)",
                "EventSignaler::createInstance()"]

# Where a symbol may not come from: folders of the sources (relative to the
# source tree) and targets whose generated code (moc, rcc) it may not be.
SERVICE_SOURCES = (["core/", "controllerlink/", "tools/", "Wrenchdeck/", "Libs/"],
                   ["core/shared/", "controllerlink/enums/"])
SERVICE_TARGETS = {"tidewell_core", "tidewell_controllerlink", "tidewell_control", "tidewell_tools",
                   "tidewell_wrenchdeck_context", "Wrenchdeck", "quencoqt_resources"}
POUR_SOURCES = (["pourdeck/", "Pourdeck/"], [])
POUR_TARGETS = {"tidewell_pourdeck", "Pourdeck"}
TOP_FOLDERS = {"core", "controllerlink", "tools", "Wrenchdeck", "Libs", "pourdeck", "Pourdeck", "data"}


def nm(binary, lines=False):
    args = ["nm", "-C", "--defined-only"] + (["-l"] if lines else []) + [binary]
    out = subprocess.run(args, check=True, stdout=subprocess.PIPE, universal_newlines=True).stdout
    syms = []
    for row in out.splitlines():
        parts = row.split(" ", 2)
        if len(parts) < 3:
            continue
        name, _, where = parts[2].partition("\t")
        syms.append((name, where))
    return syms


def qualifies(name, cls):
    return re.search(r"(^|[^A-Za-z0-9_])" + re.escape(cls) + r"::", name) is not None


def by_name(program, syms, classes, members, own_members):
    names = [n for n, _ in syms]
    faults = []
    for cls in classes:
        hits = [n for n in names if qualifies(n, cls)]
        if hits:
            faults.append("%s shows class %s (%d symbols, e.g. %s)" % (program, cls, len(hits), hits[0]))
    for m in members:
        if any(n.startswith(m) for n in names):
            faults.append("%s shows %s" % (program, m))
    for m in own_members:
        if not any(n.startswith(m) for n in names):
            faults.append("%s lacks its own %s: symbol table empty or stripped?" % (program, m))
    return faults


def origin(where, source_dir):
    """('target', name) for generated code, ('source', path relative to the
    source tree) for our sources, None for anything else (Qt, the C++
    library) or no line information."""
    if not where:
        return None
    path = os.path.normpath(where.rsplit(":", 1)[0])
    m = re.search(r"/([A-Za-z0-9_]+)_autogen/", path)
    if m:
        return ("target", m.group(1))
    comps = path.split("/")
    for i, c in enumerate(comps):
        if c in TOP_FOLDERS and os.path.exists(os.path.join(source_dir, *comps[i:])):
            return ("source", "/".join(comps[i:]))
    return None


def by_source(program, syms, source_dir, forbidden, targets, own_folder):
    faults = []
    mapped = 0
    own = 0
    seen = set()
    prefixes, allowed = forbidden
    for name, where in syms:
        o = origin(where, source_dir)
        if o is None:
            continue
        mapped += 1
        kind, what = o
        if kind == "source" and what.startswith(own_folder):
            own += 1
        bad = (kind == "target" and what in targets) or (
            kind == "source" and any(what.startswith(p) for p in prefixes)
            and not any(what.startswith(a) for a in allowed))
        if bad:
            key = (kind, what if kind == "target" else what.rsplit(":", 1)[0])
            if key not in seen:
                seen.add(key)
                faults.append("%s has %s from %s %s" % (program, name, kind, what))
    return faults, mapped, own


def main():
    if len(sys.argv) != 3:
        print("usage: programclasses.py POURDECK WRENCHDECK", file=sys.stderr)
        return 2
    pourdeck, wrenchdeck = sys.argv[1], sys.argv[2]
    source_dir = os.environ.get("TIDEWELL_SOURCE_DIR",
                                os.path.normpath(os.path.join(os.path.dirname(__file__), "../..")))
    faults = []

    p_syms = nm(pourdeck, lines=True)
    w_syms = nm(wrenchdeck, lines=True)
    faults += by_name("Pourdeck", p_syms, SERVICE_CLASSES, SERVICE_MEMBERS, POUR_MEMBERS)
    faults += by_name("Wrenchdeck", w_syms, POUR_CLASSES, POUR_MEMBERS, SERVICE_MEMBERS)
    if not faults:
        print("by name: Pourdeck (%d symbols) shows none of %d service classes and %d service members; "
              "Wrenchdeck (%d symbols) none of %d pour classes and %d pour members"
              % (len(p_syms), len(SERVICE_CLASSES), len(SERVICE_MEMBERS),
                 len(w_syms), len(POUR_CLASSES), len(POUR_MEMBERS)))

    pf, p_mapped, p_own = by_source("Pourdeck", p_syms, source_dir, SERVICE_SOURCES, SERVICE_TARGETS,
                                    "pourdeck/")
    wf, w_mapped, w_own = by_source("Wrenchdeck", w_syms, source_dir, POUR_SOURCES, POUR_TARGETS,
                                    "core/wrenchdeck/")
    if p_own == 0 or w_own == 0:
        print("by source: no line information in the programs (built without -g); checked by name only")
    else:
        faults += pf + wf
        if not pf and not wf:
            print("by source: Pourdeck %d symbols from our sources, none from the service program's; "
                  "Wrenchdeck %d, none from Pourdeck's" % (p_mapped, w_mapped))

    for f in faults:
        print("FAIL: " + f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
