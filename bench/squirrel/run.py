#!/usr/bin/env python3
"""Runs each benchmark under our `sq` and under lua5.4 and prints engine/Lua
CPU time ratios (medians of RUNS runs each) and their geometric mean.

usage: bench/squirrel/run.py BUILD_DIR [RUNS] [KIND...]
"""
import math, os, resource, statistics, subprocess, sys

HERE = os.path.dirname(os.path.abspath(__file__))
KINDS = ["calls", "intloops", "float", "strings", "tables", "sort", "sortcmp", "methods", "closures", "errors"]


def timed(cmd):
    # CPU time of the child (user + system): steadier than wall time on a busy machine.
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    dt = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    if r.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(cmd), r.stderr.decode()))
    return dt, r.stdout.decode().strip()


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    kinds = sys.argv[3:] or KINDS
    sq = os.path.join(build, "squirrel", "sq")
    ratios = []
    print("%-10s %9s %9s %7s" % ("kind", "sq (s)", "lua (s)", "ratio"))
    for k in kinds:
        st, lt = [], []
        for _ in range(runs):  # interleaved so machine load hits both alike
            dt, out_sq = timed([sq, os.path.join(HERE, k + ".nut")])
            st.append(dt)
            dt, out_lua = timed(["lua5.4", os.path.join(HERE, k + ".lua")])
            lt.append(dt)
        s, l = statistics.median(st), statistics.median(lt)
        ratios.append(s / l)
        note = "" if out_sq == out_lua else "   (outputs differ: %s / %s)" % (out_sq, out_lua)
        print("%-10s %9.3f %9.3f %7.2f%s" % (k, s, l, s / l, note))
    gm = math.exp(sum(math.log(r) for r in ratios) / len(ratios))
    print("%-10s %29.2f" % ("geomean", gm))


main()
