#!/usr/bin/env python3
"""Instructions per round trip outside the cipher, the secure packet beside TLS.

Runs kl_bench's SecurePacketBesideTls under callgrind (only its measured loop
is collected, see CallgrindWindow.h), then reads the last profile:
- a round trip's cost is the inclusive cost of EchoingChannel::RoundTrip and
  of TlsRoundTrip, per call;
- the cipher's cost is, on both sides, the same thing: every call from the
  secure layer's own code into the AES-GCM primitive (Crypto++'s mode object
  for the channel, openssl's EVP cipher calls for TLS): setting the nonce,
  the data, the tag. How each layer comes by its nonce (the channel draws a
  random one, TLS derives it from the record number) is the layer's work and
  stays in its figure.
Prints both figures and their ratio (the bar: at most 1).

  bench/callgrind_outside_cipher.py build/bench/bench/kl_bench [min_time]
"""

import glob
import os
import re
import subprocess
import sys
import tempfile

ROUND_TRIPS = {
    "channel": re.compile(r"^\(anonymous namespace\)::EchoingChannel::RoundTrip\(\)$"),
    "tls": re.compile(r"^\(anonymous namespace\)::TlsRoundTrip\("),
}
# The primitive's entry points and the objects that call them.
CIPHER_CALLS = {
    "channel": (
        re.compile(r"kl_bench$"),
        re.compile(
            r"CryptoPP::.*::(Resynchronize|ProcessData|TruncatedFinal|TruncatedVerify|"
            r"SpecifyDataLengths|SetKeyWithIV)\(|^CryptoPP::VerifyBufsEqual\("
        ),
    ),
    "tls": (
        re.compile(r"libssl\.so"),
        re.compile(r"^EVP_(Cipher|Encrypt|Decrypt)(Init_ex|Update|Final_ex)$|^EVP_CIPHER_CTX_ctrl$"),
    ),
}


def parse(path):
    """Call edges (caller object, caller, callee object, callee) -> [calls, inclusive Ir]."""
    names = {"fn": {}, "ob": {}}
    edges = {}
    current = {"ob": "", "fn": ""}
    callee = {"ob": None, "fn": None}
    pending = None
    for line in open(path, encoding="utf-8", errors="replace"):
        line = line.rstrip("\n")
        match = re.match(r"^(c?)(fn|ob)=\((\d+)\)(?: (.*))?$", line)
        if match:
            called, kind, ident, name = match.groups()
            if name is not None:
                names[kind][ident] = name
            target = callee if called else current
            target[kind] = names[kind].get(ident, ident)
            if not called and kind == "fn":
                callee = {"ob": None, "fn": None}
            continue
        if line.startswith("calls="):
            pending = int(line.split("=", 1)[1].split()[0])
            continue
        if pending is not None and line and (line[0].isdigit() or line[0] in "+-*"):
            cost = int(line.split()[-1])
            key = (current["ob"], current["fn"], callee["ob"] or current["ob"], callee["fn"])
            entry = edges.setdefault(key, [0, 0])
            entry[0] += pending
            entry[1] += cost
            pending = None
            callee = {"ob": None, "fn": None}
    return edges


def split(edges):
    figures = {}
    for side, pattern in ROUND_TRIPS.items():
        calls = sum(e[0] for k, e in edges.items() if pattern.search(k[3]))
        cost = sum(e[1] for k, e in edges.items() if pattern.search(k[3]))
        caller_object, callee_name = CIPHER_CALLS[side]
        cipher = sum(
            e[1]
            for (from_object, from_name, _to_object, to_name), e in edges.items()
            if caller_object.search(from_object)
            and callee_name.search(to_name)
            and not callee_name.search(from_name)
        )
        figures[side] = (calls, cost / calls, cipher / calls)
    return figures


def main():
    program = sys.argv[1]
    min_time = sys.argv[2] if len(sys.argv) > 2 else "0.5"
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "callgrind.out")
        subprocess.run(
            [
                "valgrind",
                "--tool=callgrind",
                "--instr-atstart=no",
                f"--callgrind-out-file={out}",
                program,
                "--benchmark_filter=^SecurePacketBesideTls",
                f"--benchmark_min_time={min_time}",
            ],
            check=True,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        windows = sorted(glob.glob(out + ".*"), key=lambda p: int(p.rsplit(".", 1)[1]))
        figures = split(parse(windows[-1]))
    for side, (calls, total, cipher) in figures.items():
        print(
            f"{side}: {calls} round trips, {total:.0f} Ir each, cipher {cipher:.0f}, "
            f"outside the cipher {total - cipher:.0f}"
        )
    channel = figures["channel"][1] - figures["channel"][2]
    tls = figures["tls"][1] - figures["tls"][2]
    print(f"ratio {channel / tls:.3f} (channel / TLS outside the cipher, bar <= 1)")


if __name__ == "__main__":
    main()
