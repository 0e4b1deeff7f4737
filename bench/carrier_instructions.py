#!/usr/bin/env python3
"""Instructions per 32 KiB command of the carrier rows, counted by callgrind.

Runs kl_bench under callgrind once per row of BM_TwoCarriers (only the
measured loop is collected, see CallgrindWindow.h) and divides the total
instructions of the last profile, every thread of the process, by the
commands of the run the benchmark reports (64 an iteration). glibc's
`rep movsb` is kept out of copies below 4 MB, since callgrind counts each of
its bytes as an instruction (docs/ARCHITECTURE.md, Benchmarks).

  bench/carrier_instructions.py build/bench/bench/kl_bench [min_time] [ROW ...]

min_time: seconds of the benchmark under callgrind (3 by default; an
iteration takes about a quarter of a second there).

ROW: TcpCarrier, HttpTunnel, HttpTunnelFast, Port443 (all by default).
"""

import glob
import json
import os
import re
import subprocess
import sys
import tempfile

ROWS = ("TcpCarrier", "HttpTunnel", "HttpTunnelFast", "Port443")
COMMANDS_PER_ITERATION = 64
TUNABLES = "glibc.cpu.x86_rep_movsb_threshold=4000000"


def total_instructions(path):
    for line in open(path, encoding="utf-8", errors="replace"):
        found = re.match(r"^totals: (\d+)", line)
        if found:
            return int(found.group(1))
    raise RuntimeError("no totals in " + path)


def row_figure(program, row, min_time):
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "callgrind.out")
        report = os.path.join(folder, "report.json")
        subprocess.run(
            ["valgrind", "--tool=callgrind", "--instr-atstart=no",
             f"--callgrind-out-file={out}", program,
             f"--benchmark_filter=^BM_TwoCarriers/{row}/",
             f"--benchmark_min_time={min_time}",
             f"--benchmark_out={report}", "--benchmark_out_format=json"],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            env=dict(os.environ, GLIBC_TUNABLES=TUNABLES))
        windows = sorted(glob.glob(out + ".*"), key=lambda p: int(p.rsplit(".", 1)[1]))
        with open(report, encoding="utf-8") as f:
            runs = [b for b in json.load(f)["benchmarks"] if b.get("run_type") != "aggregate"]
        if not windows or not runs or runs[-1].get("error_occurred"):
            raise RuntimeError("row %s did not run" % row)
        commands = runs[-1]["iterations"] * COMMANDS_PER_ITERATION
        return total_instructions(windows[-1]) / commands, commands


def main():
    program = sys.argv[1]
    min_time = sys.argv[2] if len(sys.argv) > 2 else "3"
    rows = sys.argv[3:] or list(ROWS)
    for row in rows:
        per_command, commands = row_figure(program, row, min_time)
        print(f"{row}: {per_command / 1000:.1f} k instructions per 32 KiB command "
              f"({commands} commands)")


if __name__ == "__main__":
    main()
