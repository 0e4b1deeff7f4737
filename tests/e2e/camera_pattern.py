"""The stand-in camera's test pattern, drawn and read as
platform/video/CameraTestPattern.cpp does, for the checks of pictures that
other processes write (a partner's video window, a snapshot).

pattern_rgb(frame, width, height, label=0) -> numpy array (height, width, 3)
    of uint8; the label (0 to 7, KL_STANDIN_CAMERA_LABEL of the instance)
    turns the colour bars
read_counter(rgb) -> the frame number's low 16 bits, or None
psnr(a, b) -> peak signal-to-noise ratio in dB of two pictures of one size
"""

import numpy

BASE_WIDTH, BASE_HEIGHT = 320, 240
BAND_HEIGHT, CELL_WIDTH, CELL_HEIGHT = 56, 16, 24
SQUARE_SIDE, SQUARE_STEP = 32, 4
BAND_GREY = 128
COUNTER_BITS, CELLS = 16, 20
MARKER = (1, 0, 1, 0)
BARS = ((191, 191, 191), (191, 191, 0), (0, 191, 191), (0, 191, 0),
        (191, 0, 191), (191, 0, 0), (0, 0, 191), (0, 0, 0))


def _unit(width, height):
    if width <= 0 or height <= 0 or width % BASE_WIDTH:
        return 0
    unit = width // BASE_WIDTH
    return unit if height == unit * BASE_HEIGHT else 0


def _cell_white(frame, row, cell):
    if cell < 4:
        return MARKER[cell] == 1
    bit = (frame >> (COUNTER_BITS - 1 - (cell - 4))) & 1
    return bool(bit) if row == 0 else not bit


def pattern_rgb(frame, width, height, label=0):
    unit = _unit(width, height)
    if not unit:
        raise ValueError("no pattern of %dx%d" % (width, height))
    picture = numpy.zeros((height, width, 3), dtype=numpy.uint8)
    band_top = (BASE_HEIGHT - BAND_HEIGHT) * unit
    for bar in range(8):
        colour = BARS[(bar + label % 8) % 8]
        picture[:band_top, bar * width // 8:(bar + 1) * width // 8] = colour
    travel = (BASE_WIDTH - SQUARE_SIDE) * unit
    left = (frame * SQUARE_STEP * unit) % travel
    side = SQUARE_SIDE * unit
    top = (band_top - side) // 2
    picture[top:top + side, left:left + side] = 255
    picture[band_top:] = BAND_GREY
    cell_w, cell_h = CELL_WIDTH * unit, CELL_HEIGHT * unit
    for row in range(2):
        y = band_top + row * cell_h
        for cell in range(CELLS):
            value = 255 if _cell_white(frame, row, cell) else 0
            picture[y:y + cell_h, cell * cell_w:(cell + 1) * cell_w] = value
    return picture


def read_counter(rgb):
    rgb = numpy.asarray(rgb)
    height, width = rgb.shape[0], rgb.shape[1]
    if width < CELLS or height < BASE_HEIGHT // CELL_HEIGHT:
        return None
    luma = rgb[:, :, :3].astype(numpy.float64) @ numpy.array([0.299, 0.587, 0.114])

    def white(row, cell):
        top = BASE_HEIGHT - BAND_HEIGHT + row * CELL_HEIGHT
        x0 = int((cell + 0.25) * CELL_WIDTH * width / BASE_WIDTH)
        x1 = int((cell + 0.75) * CELL_WIDTH * width / BASE_WIDTH)
        y0 = int((top + 0.25 * CELL_HEIGHT) * height / BASE_HEIGHT)
        y1 = int((top + 0.75 * CELL_HEIGHT) * height / BASE_HEIGHT)
        region = luma[y0:min(y1, height - 1) + 1, x0:min(x1, width - 1) + 1]
        return region.size > 0 and region.mean() >= 128

    value = 0
    for cell in range(CELLS):
        first, second = white(0, cell), white(1, cell)
        if cell < 4:
            if first != (MARKER[cell] == 1) or second != first:
                return None
            continue
        if first == second:
            return None
        value = (value << 1) | int(first)
    return value


def psnr(a, b):
    a = numpy.asarray(a, dtype=numpy.float64)
    b = numpy.asarray(b, dtype=numpy.float64)
    if a.shape != b.shape:
        raise ValueError("pictures of %s and %s" % (a.shape, b.shape))
    mse = numpy.mean((a - b) ** 2)
    return float("inf") if mse == 0 else 10 * numpy.log10(255.0 ** 2 / mse)
