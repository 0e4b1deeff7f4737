"""8-bit RGB PNG files read with python's zlib and struct alone: the
pictures the application writes are checked against the format itself
rather than against a library of the same kind."""

import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


class PngError(ValueError):
    """A file that is no 8-bit RGB PNG without interlace, or whose image
    data do not inflate to its rows."""


def _header_and_data(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != SIGNATURE:
        raise PngError("%s is no PNG" % path)
    pos, idat, header = 8, b"", None
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    if header is None or header[2:5] != (8, 2, 0) or header[6] != 0:
        raise PngError("%s is no plain 8-bit RGB PNG: %s" % (path, header))
    width, height = header[:2]
    raw = zlib.decompress(idat)
    if len(raw) != height * (1 + 3 * width):
        raise PngError("%s inflates to %d bytes, not %d rows of %d" % (
            path, len(raw), height, 3 * width))
    return width, height, raw


def size(path):
    """(width, height) of the file, or None when it is no 8-bit RGB PNG
    whose data fill its rows."""
    try:
        width, height, _ = _header_and_data(path)
    except (PngError, zlib.error, struct.error):
        return None
    return width, height


def read_rows(path):
    """(width, height, rows) of the file, each row its RGB bytes, with the
    rows' filters undone."""
    width, height, raw = _header_and_data(path)
    stride = width * 3
    rows, previous = [], bytes(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - 3] if i >= 3 else 0
            up = previous[i]
            corner = previous[i - 3] if i >= 3 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                guess = left + up - corner
                pa, pb, pc = abs(guess - left), abs(guess - up), abs(guess - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else
                                      up if pb <= pc else corner)) & 0xFF
            elif kind != 0:
                raise PngError("%s has row filter %d" % (path, kind))
        rows.append(bytes(line))
        previous = line
    return width, height, rows
