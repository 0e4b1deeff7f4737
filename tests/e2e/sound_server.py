"""A private sound server for one instance of an end-to-end step, and the
chirp the steps play through it.

Each server is a PulseAudio of its own (`pulseaudio -n`, never the user's):
its socket in a folder of the instance's home, reachable by the instance's
account without a cookie; two null sinks, "speaker" (the default sink: what
the instance plays, recorded from its monitor) and "microphone" (what the
step plays there reaches the instance from its monitor, the default
source). The instance finds it through PULSE_SERVER."""

import os
import re
import subprocess
import time
import wave

SPEAKER = "speaker"
MICROPHONE = "microphone"
# The chirp: a linear sweep through the lower voice band (where the codecs at
# their rates here keep the waveform; above it Opus at 32 kbit/s keeps less
# of it than a correlation of 0.8 asks, by opusenc and opusdec themselves),
# loud enough for the
# noise gate, faded in and out so that it starts and ends without a click.
CHIRP_RATE = 16000
CHIRP_SECONDS = 1.0
CHIRP_FROM, CHIRP_TO = 300.0, 2000.0
CHIRP_AMPLITUDE = 0.5


class SoundServer:
    """A running private server in `folder`; end() stops it."""

    def __init__(self, folder):
        self.folder = folder
        os.makedirs(os.path.join(folder, "runtime"), mode=0o700, exist_ok=True)
        # The instance runs under another account: it reaches the socket
        # through the folder.
        os.chmod(folder, 0o755)
        self.server = "unix:" + os.path.join(folder, "native")
        self.process = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--use-pid-file=no",
             "--exit-idle-time=-1", "--disallow-exit=no", "--log-target=stderr",
             "--log-level=error",
             "-L", "module-native-protocol-unix auth-anonymous=1 socket="
             + os.path.join(folder, "native"),
             "-L", "module-null-sink sink_name=%s sink_properties=device.description=Speaker"
             % SPEAKER,
             "-L", "module-null-sink sink_name=%s sink_properties=device.description=Microphone"
             % MICROPHONE],
            env=self.environment(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, preexec_fn=lambda: os.umask(0))
        deadline = time.monotonic() + 10
        while self.control("info") != 0:
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.end()
                raise RuntimeError("the private sound server in %s did not start" % folder)
            time.sleep(0.05)
        if (self.control("set-default-sink", SPEAKER) != 0 or
                self.control("set-default-source", MICROPHONE + ".monitor") != 0):
            self.end()
            raise RuntimeError("the private sound server's defaults could not be set")
        # An idle null sink renders ahead in blocks of two seconds and asks a
        # stream that joins it for nothing until that block ran out, where a
        # sound card plays on in periods of milliseconds: a reader of each
        # sink's monitor at a low latency keeps the sinks at such a period.
        self.pacers = [subprocess.Popen(
            ["parecord", "--device=%s.monitor" % sink, "--latency-msec=10", "--raw",
             "/dev/null"], env=self.environment(), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL) for sink in (SPEAKER, MICROPHONE)]
        # The block rendered before runs out within two seconds.
        deadline = time.monotonic() + 5
        while max(self.sink_latencies()) > 0.05:
            if time.monotonic() > deadline:
                self.end()
                raise RuntimeError("the private sound server's sinks stay behind")
            time.sleep(0.05)

    def sink_latencies(self):
        """The seconds each sink has rendered ahead (as pactl lists them)."""
        listed = subprocess.run(["pactl", "list", "sinks"], env=self.environment(),
                                capture_output=True, text=True).stdout
        found = re.findall(r"^\s*Latency: (\d+) usec", listed, re.MULTILINE)
        return [int(usec) / 1e6 for usec in found] or [1.0]

    def environment(self):
        """The environment of a client of this server (the tools, the
        instance), apart from the user's own server."""
        return dict(os.environ, HOME=self.folder,
                    XDG_RUNTIME_DIR=os.path.join(self.folder, "runtime"),
                    PULSE_RUNTIME_PATH=os.path.join(self.folder, "runtime", "pulse"),
                    PULSE_STATE_PATH=os.path.join(self.folder, "state"),
                    PULSE_COOKIE=os.path.join(self.folder, "cookie"),
                    PULSE_SERVER=self.server)

    def control(self, *arguments):
        return subprocess.run(["pactl"] + list(arguments), env=self.environment(),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode

    def record(self, path, sink=SPEAKER, rate=CHIRP_RATE):
        """Starts recording what plays into `sink` (its monitor) to a mono
        16-bit WAV file at `rate`; the process, to be stopped with
        stop_recording."""
        return subprocess.Popen(
            ["parecord", "--device=%s.monitor" % sink, "--rate=%d" % rate, "--channels=1",
             "--format=s16le", "--file-format=wav", "--latency-msec=10", path],
            env=self.environment(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def play(self, path, sink=MICROPHONE):
        """Plays the WAV file into `sink` and waits until it played. The
        player's buffer is long: with 10 ms, a busy machine ran it dry in
        mid-chirp again and again and the sink played silence in its place,
        so that what entered the sink was the chirp stretched by up to 90 ms
        (the sink takes its sound in its own periods whatever the player
        holds ahead)."""
        subprocess.run(["paplay", "--device=%s" % sink, "--latency-msec=200", path],
                       env=self.environment(), check=True, timeout=30)

    def end(self):
        for pacer in getattr(self, "pacers", []):
            stop_recording(pacer)
        if self.process.poll() is None:
            self.control("exit")
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def stop_recording(recorder):
    """Ends a recorder so that its WAV file is whole."""
    recorder.terminate()
    try:
        recorder.wait(timeout=5)
    except subprocess.TimeoutExpired:
        recorder.kill()
        recorder.wait()


def chirp(rate=CHIRP_RATE):
    """The chirp's samples (floats, of 1 at full scale)."""
    import numpy
    t = numpy.arange(int(CHIRP_SECONDS * rate)) / rate
    phase = 2 * numpy.pi * (CHIRP_FROM * t + (CHIRP_TO - CHIRP_FROM) * t * t /
                            (2 * CHIRP_SECONDS))
    fade = numpy.minimum(1.0, numpy.minimum(t, CHIRP_SECONDS - t) / 0.05)
    return CHIRP_AMPLITUDE * fade * numpy.sin(phase)


def write_wav(path, samples, rate, channels=1):
    """Mono floats (repeated on every channel) as a 16-bit WAV file."""
    import numpy
    pcm = numpy.clip(numpy.round(numpy.asarray(samples) * 32767), -32768, 32767).astype("<i2")
    if channels > 1:
        pcm = numpy.repeat(pcm, channels)
    with wave.open(path, "wb") as f:
        f.setnchannels(channels)
        f.setsampwidth(2)
        f.setframerate(rate)
        f.writeframes(pcm.tobytes())


def read_wav(path):
    """(samples as mono floats, rate) of a 16-bit WAV file; its channels
    mixed."""
    import numpy
    with wave.open(path, "rb") as f:
        rate, channels = f.getframerate(), f.getnchannels()
        data = f.readframes(f.getnframes())
    pcm = numpy.frombuffer(data[:len(data) // (2 * channels) * 2 * channels], dtype="<i2")
    return pcm.astype(numpy.float64).reshape(-1, channels).mean(axis=1) / 32768, rate


def find_chirp(recording, reference, after=0):
    """(offset in samples, normalised correlation) of the place from `after`
    on where the recording holds the reference best: the peak of their
    cross-correlation (by FFT), divided by the two energies over the
    reference's length there, so that 1 is the reference itself at any
    gain."""
    import numpy
    recording = numpy.asarray(recording[after:], dtype=numpy.float64)
    reference = numpy.asarray(reference, dtype=numpy.float64)
    if len(recording) < len(reference):
        return None, 0.0
    size = 1
    while size < len(recording) + len(reference):
        size *= 2
    spectrum = numpy.fft.rfft(recording, size) * numpy.conj(numpy.fft.rfft(reference, size))
    correlation = numpy.fft.irfft(spectrum, size)[:len(recording) - len(reference) + 1]
    # The recording's energy over each window of the reference's length.
    squares = numpy.concatenate(([0.0], numpy.cumsum(recording * recording)))
    energy = squares[len(reference):] - squares[:-len(reference)]
    norm = numpy.sqrt(numpy.maximum(energy, 1e-12) * numpy.sum(reference * reference))
    normalised = correlation / norm
    # Windows of near silence correlate by chance: only those that hold a
    # tenth of the loudest window's level count.
    normalised[energy < 0.01 * float(numpy.max(energy))] = 0
    best = int(numpy.argmax(normalised))
    return after + best, float(normalised[best])


# How far each 50-ms window of the chirp may lie from where the one before
# it lay. Ahead: a jitter buffer that rides out packets late on a busy
# machine conceals and plays on that much later (measured here under twice as
# many entries as cores: 60 to 120 ms at once); behind: one that shrinks again
# deletes a frame or two. A chirp's windows are each of their own frequencies,
# so that a window is not found by chance at another window's place.
TRACK_AHEAD_SECONDS = 0.25
TRACK_BEHIND_SECONDS = 0.045


def tracked_correlation(recording, offset, reference, rate, window_seconds=0.05):
    """(mean, shifts) of the normalised correlation of the reference's
    windows of 50 ms with the recording from `offset` on, each window at its
    best place from TRACK_BEHIND_SECONDS before to TRACK_AHEAD_SECONDS after
    where the one before it lay (the first within TRACK_AHEAD_SECONDS of
    `offset` either way, as the best place of the whole chirp lies between
    its parts once they moved apart): a way that shifts the sound under load
    (a jitter buffer that conceals late packets and plays them on later, or
    deletes one to catch up) keeps the waveform, which one correlation over
    the whole chirp would not see past. `shifts` holds each window's place
    less its place without any shift, in samples."""
    import numpy
    window = int(window_seconds * rate)
    ahead = int(TRACK_AHEAD_SECONDS * rate)
    behind = int(TRACK_BEHIND_SECONDS * rate)
    recording = numpy.asarray(recording, dtype=numpy.float64)
    reference = numpy.asarray(reference, dtype=numpy.float64)
    shift, values, shifts = 0, [], []
    for start in range(0, len(reference) - window + 1, window):
        piece = reference[start:start + window]
        first = max(0, offset + start + shift - (behind if values else ahead))
        last = min(len(recording) - window, offset + start + shift + ahead)
        if last < first or not numpy.any(piece):
            values.append(0.0)
            shifts.append(shift)
            continue
        heard = recording[first:last + window]
        products = numpy.correlate(heard, piece, "valid")
        squares = numpy.concatenate(([0.0], numpy.cumsum(heard * heard)))
        energy = squares[window:] - squares[:-window]
        normalised = products / numpy.sqrt(numpy.maximum(energy, 1e-12) *
                                           numpy.dot(piece, piece))
        best = int(numpy.argmax(normalised))
        shift = first + best - offset - start
        values.append(float(normalised[best]))
        shifts.append(shift)
    return (float(numpy.mean(values)) if values else 0.0), shifts


def slips(shifts, rate):
    """The shifts where a window moved from the one before it by more than
    two milliseconds (a codec's frames move the phase by a little)."""
    found, last = [], 0
    for shift in shifts:
        if abs(shift - last) > rate // 500:
            found.append(shift)
        last = shift
    return found


def gaps(recording, offset, reference, rate, shifts, window_seconds=0.05, block_seconds=0.02,
         piece_seconds=0.005):
    """The 20-ms blocks of the reference that hold three 5-ms pieces in a row
    where the reference is at more than a third of its peak while the
    recording, at the place the piece's window was tracked to (`shifts`,
    tracked_correlation), is at less than a tenth of its usual level: frames
    lost on the way (a lost frame holds three such pieces whatever its
    phase), even where a window moved a little to miss the hole, and not the
    few milliseconds of silence of a sink that ran dry for a moment, which
    shift what follows instead. Where the window before or after lies more
    than 10 ms away (the way's delay changed there), a piece may lie with
    it."""
    import numpy
    block = int(block_seconds * rate)
    window = int(window_seconds * rate)
    piece = int(piece_seconds * rate)
    recording = numpy.asarray(recording)
    reference = numpy.asarray(reference)

    def rms(samples, at):
        part = samples[max(0, at):max(0, at + piece)]
        return float(numpy.sqrt(numpy.mean(part ** 2))) if len(part) == piece else 0.0

    heard, wanted = [], []
    for at in range(0, len(reference) - piece + 1, piece):
        index = min(at // window, len(shifts) - 1) if shifts else 0
        places = [shifts[index] if shifts else 0]
        for other in (index - 1, index + 1):
            if 0 <= other < len(shifts) and abs(shifts[other] - shifts[index]) > rate // 100:
                places.append(shifts[other])
        heard.append(max(rms(recording, offset + at + shift) for shift in places))
        wanted.append(rms(reference, at))
    if not heard:
        return [0]
    usual = float(numpy.median(heard))
    peak = max(wanted)
    quiet = [want > peak / 3 and level < usual / 10 for level, want in zip(heard, wanted)]
    return sorted({index * piece // block for index in range(2, len(quiet))
                   if quiet[index - 2] and quiet[index - 1] and quiet[index]})


class Recording:
    """What plays into one sink of a server, recorded to a WAV file while a
    thread notes when the file grew, so that a sample is placed in time
    (within the recorder's 10-ms chunks) without a clock shared with the
    program that played it."""

    HEADER = 44

    def __init__(self, server, path, sink=SPEAKER, rate=CHIRP_RATE):
        import threading
        self.path = path
        self.rate = rate
        self.grown = []  # (monotonic time, frames in the file then)
        self._stop = threading.Event()
        self.process = server.record(path, sink, rate)
        self._thread = threading.Thread(target=self._watch, daemon=True)
        self._thread.start()

    def _watch(self):
        last = 0
        while not self._stop.is_set():
            try:
                frames = max(0, os.path.getsize(self.path) - self.HEADER) // 2
            except OSError:
                frames = 0
            if frames != last:
                self.grown.append((time.monotonic(), frames))
                last = frames
            time.sleep(0.002)

    def frames(self):
        return self.grown[-1][1] if self.grown else 0

    def wait_for_frames(self, count, seconds=10):
        """True once the file holds `count` frames."""
        deadline = time.monotonic() + seconds
        while self.frames() < count:
            if time.monotonic() > deadline:
                return False
            time.sleep(0.01)
        return True

    def written(self, index):
        """The monotonic time at which the frame `index` was in the file;
        None before it was."""
        for seen, frames in list(self.grown):
            if frames > index:
                return seen
        return None

    def samples(self):
        """What was recorded so far, as mono floats (the header the recorder
        writes at the end is not needed)."""
        import numpy
        with open(self.path, "rb") as f:
            f.seek(self.HEADER)
            data = f.read()
        return numpy.frombuffer(data[:len(data) // 2 * 2], dtype="<i2").astype(
            numpy.float64) / 32768

    def end(self):
        self._stop.set()
        self._thread.join()
        stop_recording(self.process)


def chirp_through(source, source_sink, target, folder, rate, channels, label):
    """Plays the chirp into `source_sink` of the `source` server while both
    that sink and the `target` server's speaker are recorded, and finds it
    in both: (one-way delay in seconds at the chirp's start, normalised
    correlation at the target, lost 20-ms blocks at the target, the shifts
    of its 50-ms windows from the first, in seconds). The delay is from the
    chirp's place in what entered the source to its place in what the
    target played, each placed by when its recording grew; the correlation
    is the tracked one (tracked_correlation) of what the target played with
    what entered the source, so that only the way between them counts. Its
    slips are printed."""
    import numpy
    reference = chirp(rate)
    played = os.path.join(folder, "chirp-%s.wav" % label)
    write_wav(played, reference, rate, channels)
    entered = Recording(source, os.path.join(folder, "entered-%s.wav" % label), source_sink,
                        rate)
    heard = Recording(target, os.path.join(folder, "heard-%s.wav" % label), SPEAKER, rate)
    try:
        # Both recorders run before anything plays.
        if not (entered.wait_for_frames(rate // 10) and heard.wait_for_frames(rate // 10)):
            raise RuntimeError("the recorders did not start")
        start_entered, start_heard = entered.frames(), heard.frames()
        source.play(played, source_sink)
        # What the way holds plays out: a second after the chirp ended, and
        # the most a window may lie further on.
        heard.wait_for_frames(heard.frames() + int((1 + TRACK_AHEAD_SECONDS) * rate))
        entered_samples, heard_samples = entered.samples(), heard.samples()
        at_source, _ = find_chirp(entered_samples, reference, start_entered)
        at_target, whole = find_chirp(heard_samples, reference, start_heard)
        if at_source is None or at_target is None:
            return None, whole, [], []
        what_entered = numpy.asarray(entered_samples[at_source:at_source + len(reference)])
        correlation, shifts = tracked_correlation(heard_samples, at_target, what_entered, rate)
        _, entering = tracked_correlation(entered_samples, at_source, reference, rate)
        print("%s: the chirp's correlation over its whole length %.2f, slips of %s samples "
              "(where it entered: %s)" % (label, whole, slips([shift - shifts[0] for shift in shifts], rate) or "no",
                                          slips(entering, rate) or "none"))
        delay = heard.written(at_target + shifts[0]) - entered.written(at_source)
        return (delay, correlation, gaps(heard_samples, at_target, what_entered, rate, shifts),
                [(shift - shifts[0]) / rate for shift in shifts])
    finally:
        entered.end()
        heard.end()
