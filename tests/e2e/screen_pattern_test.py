"""The picture comparison of the session scenario: a frame of the pattern
matches itself; a picture written here from the PNG format alone (python's
zlib and struct), with the moving block one frame on, still matches; one
pixel changed outside the gradient strip, or the gradient off by more than
the tolerance, does not.

Usage: screen_pattern_test.py KL_SCREEN_PATTERN
"""

import os
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import png_rgb  # noqa: E402

TOOL = sys.argv[1]
WIDTH, HEIGHT = 640, 400


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw)))
        f.write(chunk(b"IEND", b""))


def compare(path):
    result = subprocess.run([TOOL, path], capture_output=True, text=True)
    return result.returncode, result.stdout.strip()


def render(folder, frame):
    path = os.path.join(folder, "frame%d.png" % frame)
    subprocess.run([TOOL, "--render", str(WIDTH), str(HEIGHT), str(frame), path], check=True)
    return png_rgb.read_rows(path)


def fail(text):
    print("FAIL: " + text)
    sys.exit(1)


def main():
    with tempfile.TemporaryDirectory() as folder:
        _, _, this = render(folder, 42)
        _, _, following = render(folder, 43)
        # Rows that differ between the two frames, apart from the counter's
        # (the last grid rows): the moving block's band.
        changed = [y for y in range(HEIGHT) if this[y] != following[y]]
        counter_rows = [y for y in changed if y >= HEIGHT - 64 * 2]
        band_rows = [y for y in changed if y not in counter_rows]
        if not band_rows or not counter_rows:
            fail("the frames do not differ where the block and the counter are")

        def case(name, rows, expected_status):
            path = os.path.join(folder, name + ".png")
            write_png(path, WIDTH, HEIGHT, rows)
            status, printed = compare(path)
            if status != expected_status or not printed.startswith("frame=42 "):
                fail("%s: status %d (%s), expected %d" % (name, status, printed, expected_status))

        case("same", this, 0)
        # The block has moved on, the counter not yet.
        case("block-ahead", [following[y] if y in band_rows else this[y]
                             for y in range(HEIGHT)], 0)
        one_pixel = [bytearray(row) for row in this]
        one_pixel[5][30] ^= 0x40
        case("one-pixel", one_pixel, 1)
        # The gradient strip is the only band with many colours.
        strip = max(range(HEIGHT), key=lambda y: len(set(bytes(this[y][i:i + 3])
                                                         for i in range(0, WIDTH * 3, 3))))
        gradient = [bytearray(row) for row in this]
        gradient[strip][300] = (gradient[strip][300] + 30) & 0xFF
        case("gradient-off", gradient, 1)
        value = this[strip][300]
        gradient[strip][300] = value + 5 if value < 250 else value - 5
        case("gradient-within", gradient, 0)
    print("PASS")


main()
