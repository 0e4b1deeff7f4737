#!/usr/bin/env python3
"""Instructions of the two cipher rows, counted by callgrind.

Runs kl_bench under callgrind once per row (only the measured loop is
collected, see CallgrindWindow.h) and reads the profile of the run that the
benchmark reports (the last one):

AES-256-GCM seal and open (BM_AesGcmRoundTripBesideEvp): the inclusive cost
per call of ProductRoundTrip beside EvpRoundTrip, and their ratio (bar: at
most 1.3).

The secure packet beside TLS (SecurePacketBesideTls), outside the cipher:
- a round trip's cost is the inclusive cost of EchoingChannel::RoundTrip and
  of TlsRoundTrip, per call;
- the cipher's cost is, on both sides, the same thing: every call from the
  secure layer's own code into the AES-GCM primitive (Crypto++'s mode object
  for the channel, openssl's EVP cipher calls for TLS): setting the nonce,
  the data, the tag and its check. How each layer comes by its nonce (the
  channel draws a random one, TLS derives it from the record number) is the
  layer's work and stays in its figure.
Prints both figures, how much of each is the in-memory transport (the test
world's router, TLS's BIO pair), and the ratio (bar: at most 1).

  bench/cipher_instructions.py build/bench/bench/kl_bench [min_time]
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


# Where the test world hands a message to the channel (send, delivery, the
# reply's arrival), and where the channel calls back into the test world
# (the router path, its timers, the fake terminal server, the router's
# acknowledgement): what lies between the two is the channel's own work, the
# rest is the in-memory router's (TLS's BIO pair is counted in TLS's figure).
CHANNEL_ENTRIES = re.compile(
    r"^(klencrypt::SecureNetwork::(SendSecurePayload|ReceiveCommand)|klrcmd::AckWrapper)\("
)
TEST_WORLD = re.compile(r"^kltest::|^std::_Function_handler<.*kltest::InMemoryRouter")
CHANNEL_CODE = re.compile(r"^(klencrypt|klnetwork|klrcmd|klhelper)::")


def test_world_share(edges, calls):
    entered = sum(
        e[1]
        for (_fo, from_name, _to, to_name), e in edges.items()
        if CHANNEL_ENTRIES.search(to_name) and not CHANNEL_ENTRIES.search(from_name)
    )
    called_back = sum(
        e[1]
        for (_fo, from_name, _to, to_name), e in edges.items()
        if TEST_WORLD.search(to_name) and CHANNEL_CODE.search(from_name)
    )
    return entered / calls, called_back / calls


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


def profile(program, benchmark, min_time):
    """Call edges of the last measured loop of `benchmark`."""
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "callgrind.out")
        subprocess.run(
            [
                "valgrind",
                "--tool=callgrind",
                "--instr-atstart=no",
                f"--callgrind-out-file={out}",
                program,
                f"--benchmark_filter=^{benchmark}",
                f"--benchmark_min_time={min_time}",
            ],
            check=True,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            # As the instruction figures of bench/README.md are counted:
            # callgrind counts each byte of glibc's `rep movsb` as one.
            env=dict(os.environ, GLIBC_TUNABLES="glibc.cpu.x86_rep_movsb_threshold=4000000"),
        )
        windows = sorted(glob.glob(out + ".*"), key=lambda p: int(p.rsplit(".", 1)[1]))
        return parse(windows[-1])


def per_call(edges, pattern):
    matched = [e for k, e in edges.items() if pattern.search(k[3])]
    return sum(e[0] for e in matched), sum(e[1] for e in matched) / sum(e[0] for e in matched)


def cipher_row(program, min_time):
    edges = profile(program, "BM_AesGcmRoundTripBesideEvp", min_time)
    calls, product = per_call(edges, re.compile(r"^\(anonymous namespace\)::ProductRoundTrip\("))
    _, evp = per_call(edges, re.compile(r"^\(anonymous namespace\)::EvpRoundTrip\("))
    print(f"AES-256-GCM: {calls} round trips, product {product:.0f} Ir each, EVP {evp:.0f}")
    print(f"ratio {product / evp:.3f} (product / EVP, bar <= 1.3)")


def secure_packet_row(program, min_time):
    edges = profile(program, "SecurePacketBesideTls", min_time)
    figures = split(edges)
    entered, called_back = test_world_share(edges, figures["channel"][0])
    for side, (calls, total, cipher) in figures.items():
        print(
            f"{side}: {calls} round trips, {total:.0f} Ir each, cipher {cipher:.0f}, "
            f"outside the cipher {total - cipher:.0f}"
        )
    calls, total, cipher = figures["channel"]
    router = total - entered + called_back
    print(
        f"channel: the test world's in-memory router {router:.0f} of it, "
        f"the channel's own code {total - router - cipher:.0f}"
    )
    bio = (
        sum(
            e[1]
            for (from_object, _fn, _to, to_name), e in edges.items()
            if CIPHER_CALLS["tls"][0].search(from_object) and to_name.startswith("BIO_")
        )
        / figures["tls"][0]
    )
    print(
        f"tls: the BIO pair {bio:.0f} of it, the record layer's own code "
        f"{figures['tls'][1] - figures['tls'][2] - bio:.0f}"
    )
    channel = figures["channel"][1] - figures["channel"][2]
    tls = figures["tls"][1] - figures["tls"][2]
    print(f"ratio {channel / tls:.3f} (channel / TLS outside the cipher, bar <= 1)")


def main():
    program = sys.argv[1]
    min_time = sys.argv[2] if len(sys.argv) > 2 else "0.5"
    cipher_row(program, min_time)
    secure_packet_row(program, min_time)


if __name__ == "__main__":
    main()
