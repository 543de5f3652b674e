#!/usr/bin/env python3
"""Plays the same attempts on the native build and the web build and holds
them to each other: for each level, the bot's winning schedule (found on
the native build) and the schedule without holds, played by `rodeoflip sim`
and by the web build's attempt player under node; outcome, flips, frames and
the rider's final pose (its base body's position and rotation, to the bit)
must agree. Prints the table; exits 1 when an attempt differs.

usage: compare-physics.py NATIVE_RODEOFLIP WEB_SIM_JS CONTENT_DIR LEVEL...
"""
import json
import subprocess
import sys


def run(cmd, check=True):
    out = subprocess.run(cmd, check=check, capture_output=True, text=True).stdout
    start = out.index("{")
    return json.loads(out[start:])


def main() -> int:
    if len(sys.argv) < 5:
        print(__doc__, file=sys.stderr)
        return 2
    native, web, content, levels = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    rows, differ = [], 0
    for level in levels:
        # The bot exits 1 when it cannot win the level: its best is still played.
        bot = run([native, "--content-dir", content, "bot", level, "--json"], check=False)
        for name, holds in (("plain", []), ("best", bot["best"]["holds"])):
            args = []
            for start, end in holds:
                args += ["--hold", f"{start!r}:{end!r}"]
            n = run([native, "--content-dir", content, "sim", "--level", level, "--json"] + args)
            w = run(["node", web, "--content-dir", content, "--level", level] + args)
            same = all(n.get(k) == w.get(k) for k in ("outcome", "flips", "frames", "pose"))
            differ += not same
            rows.append((level, name, len(holds), n, w, same))
    print(f"{'level':10} {'schedule':8} {'holds':>5}  {'native':22} {'web':22} same")
    for level, name, count, n, w, same in rows:
        a = f"{n['outcome']} {n['flips']} flips {n['frames']} f"
        b = f"{w['outcome']} {w['flips']} flips {w['frames']} f"
        print(f"{level:10} {name:8} {count:5}  {a:22} {b:22} {'yes' if same else 'NO'}")
    print(f"{len(rows) - differ} of {len(rows)} attempts the same on both builds")
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
