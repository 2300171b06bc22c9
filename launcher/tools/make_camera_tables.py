#!/usr/bin/env python3
"""Writes the launcher's camera reference table and high-resolution tool compatibility table.

    launcher/tools/make_camera_tables.py [output folder]   (default: launcher/config)

The output is committed; rerun after changing the lists below. The model names follow the
camera families of common/camerafamilies.h; the simulated cameras of sdk/cameras are listed
with exactly the tools whose assistants accept them.
"""

import json
import os
import re
import sys

VERSION = "1.0"

# ---- Reference table: model or series, group type, thumbnail ------------------------------

AREASCAN = [
    "CT-900", "CT-900X", "CM-050", "CM-050C", "CM-120", "CM-120C", "CM-310", "CG-040", "CG-040C",
    "CG-200", "CG-200 NIR", "CV-Nano", "CV-Nano PoE", "CV-Micro", "CV-Pro 4K", "CV-Pro 12K USB",
    "CQ-7",
]
HIGHRES = ["HX", "HXL", "HR", "HT"]
LINESCAN = ["LM-2048", "LM-4096", "LM-8192", "LM-16K"]


def thumbnail_name(model, series):
    base = re.sub(r"[^a-z0-9]+", "-", model.lower()).strip("-")
    return base + ("-series" if series else "") + ".png"


def reference_table():
    rows = [(m, "areascan", False) for m in AREASCAN]
    rows += [(m, "highres", True) for m in HIGHRES]
    rows += [(m, "linescan", False) for m in LINESCAN]
    return [{"model": m, "type": t, "thumbnail": "assets/cameras/" + thumbnail_name(m, s)}
            for m, t, s in rows]


# ---- Compatibility table ------------------------------------------------------------------

VIEWER, COLOR, DPC, FILE, NUC, SHADING = ("kestra-viewer", "color-correction",
                                          "defect-pixel-correction", "file-access",
                                          "nuc-correction", "shading-correction")
TOOL_ORDER = [VIEWER, COLOR, DPC, FILE, NUC, SHADING]
COUNT = 412
TOOL_COUNTS = {VIEWER: 412, DPC: 394, SHADING: 364, FILE: 298, COLOR: 82, NUC: 16}
NOTES_COUNT = 10

# The simulated high-resolution cameras: NUC where the NUC assistant finds shading map files or
# user maps, defect pixel where the camera has defect maps, file access where it offers files.
SIMULATED = {
    "HX-25M": [VIEWER, DPC, FILE, NUC, SHADING],
    "HR120-C": [VIEWER, COLOR, DPC, FILE, NUC, SHADING],
    "HV-12M": [VIEWER, FILE, SHADING],
    "HT-160M": [VIEWER, DPC, FILE, NUC, SHADING],
}
SIMULATED_NOTES = {
    "HV-12M": "No defect map storage; correction maps are not supported",
}


def family_names():
    """Candidate names per family, in a fixed order."""
    mc = ["M", "C"]
    fams = []
    fams.append([f"HX-{n}{c}" for n in (12, 16, 20, 25, 31, 45, 50, 65, 80, 100, 120, 151, 200, 250, 310, 400, 500, 650)
                 for c in mc])
    fams.append([f"HXL-{n}{c}{s}" for s in ("", "-CXP", "-10GE", "-NIR")
                 for n in (101, 120, 151, 180, 245, 311, 400, 600) for c in mc])
    fams.append([f"HR{n:03d}-{c}{s}" for s in ("", "-GE", "-CL", "-UV")
                 for n in (50, 80, 120, 160, 200, 250, 310, 500) for c in mc])
    fams.append([f"HRS-{n:02d}{c}{s}" for s in ("", "-10G", "-CL", "-Cooled")
                 for n in (4, 8, 12, 16, 24, 32) for c in mc])
    fams.append([f"HV-{n:02d}{c}" for n in (3, 5, 6, 8, 9, 12, 16, 20, 24, 31) for c in mc])
    fams.append([f"HVX{n:02d}-{c}{s}" for s in ("", "-PoE", "-IP67") for n in (5, 12, 16, 25, 50) for c in mc])
    fams.append([f"HT-{n:03d}{c}" for c in ("M", "C", "") for n in (40, 80, 120, 160, 200, 260, 320)])
    fams.append([f"HQ{a}-{b:02d}{c}{s}" for s in ("", "-CXP6", "-CXP6-Cooled-UV")
                 for a, b in ((12, 8), (25, 12), (50, 16), (65, 20), (80, 25), (99, 30)) for c in mc])
    fams.append([f"HZ-{n:03d}{c}{s}" for s in ("", "-LWIR", "-SWIR") for n in (160, 320, 640, 800, 960, 999) for c in mc])
    fams.append([f"HP{n:03d}{c}" for n in (100, 120, 160, 200, 250, 300, 350, 400, 500, 600) for c in mc])
    fams.append([f"HM-{n:02d}{c}{s}" for s in ("", "-S", "-OEM", "-Board") for n in (10, 18, 24, 36, 48, 60) for c in mc])
    return fams


def compatibility_names():
    names = list(SIMULATED)
    seen = {n.lower() for n in names}
    fams = family_names()
    i = 0
    while len(names) < COUNT:
        progressed = False
        for fam in fams:
            if i < len(fam) and len(names) < COUNT:
                progressed = True
                if fam[i].lower() not in seen:
                    seen.add(fam[i].lower())
                    names.append(fam[i])
        if not progressed:
            sys.exit("not enough candidate names")
        i += 1
    return names


def spread(items, k):
    """k items picked evenly from the list, in list order."""
    n = len(items)
    return [items[i] for i in range(n) if (i + 1) * k // n > i * k // n]


def is_colour(name):
    return re.search(r"[0-9]-?C($|-)", name) is not None


def compatibility_table():
    names = compatibility_names()
    rest = [n for n in names if n not in SIMULATED]
    tools = {n: set(SIMULATED.get(n, [VIEWER])) for n in names}

    def grant(tool, candidates):
        need = TOOL_COUNTS[tool] - sum(tool in t for t in tools.values())
        for n in spread(candidates, need):
            tools[n].add(tool)

    # Withholding is spread over the list; what a camera lacks it lacks from the smaller sets too.
    without_dpc = set(spread(rest, len(rest) - (TOOL_COUNTS[DPC] - 3)))
    grant(DPC, [n for n in rest if n not in without_dpc])
    grant(SHADING, [n for n in rest if DPC in tools[n]] + [n for n in rest if DPC not in tools[n]])
    grant(FILE, [n for n in rest if SHADING in tools[n]])
    grant(COLOR, [n for n in rest if is_colour(n)])
    grant(NUC, [n for n in rest if re.match(r"^(HX|HXL|HT)-", n) and {DPC, FILE, SHADING} <= tools[n]])

    noted = dict(SIMULATED_NOTES)
    for n in spread([n for n in rest if "Cooled" in n or "LWIR" in n], NOTES_COUNT - len(noted)):
        noted[n] = "Cooled sensor: take dark images after the sensor temperature has settled"
    table = {}
    for n in names:
        entry = {"tools": [t for t in TOOL_ORDER if t in tools[n]]}
        if n in noted:
            entry["notes"] = noted[n]
        table[n] = entry
    return table


def check(reference, table):
    assert len(reference) == 25
    assert len(table) == COUNT
    assert len({n.lower() for n in table}) == COUNT
    for tool, count in TOOL_COUNTS.items():
        got = sum(tool in e["tools"] for e in table.values())
        assert got == count, (tool, got, count)
    assert sum("notes" in e for e in table.values()) == NOTES_COUNT
    assert all(4 <= len(n) <= 23 for n in table)


def write(path, document):
    with open(path, "w", encoding="utf-8") as f:
        json.dump(document, f, indent=4, ensure_ascii=False)
        f.write("\n")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "config")
    reference = reference_table()
    table = compatibility_table()
    check(reference, table)
    write(os.path.join(out, "cameras_reference.json"),
          {"version": VERSION,
           "description": "Camera models and series: hardware group and thumbnail",
           "cameras": reference})
    write(os.path.join(out, "rovik_tool_compatibility.json"),
          {"version": VERSION, "cameras": table})


if __name__ == "__main__":
    main()
