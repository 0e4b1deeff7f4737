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
        """Plays the WAV file into `sink` and waits until it played."""
        subprocess.run(["paplay", "--device=%s" % sink, "--latency-msec=10", path],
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


def tracked_correlation(recording, offset, reference, rate, window_seconds=0.05,
                        reach_seconds=0.01):
    """(mean, slips) of the normalised correlation of the reference's
    windows of 50 ms with the recording from `offset` on, each window at its
    best place within 10 ms of where the one before it lay: a way that
    stretches or shifts the sound by milliseconds (a jitter buffer
    that conceals a late packet, an output that ran dry for a moment under
    load) keeps the waveform, which one correlation over the whole chirp
    would not see past. `slips` lists each window's shift from the first
    place, in samples, where it moved."""
    import numpy
    window = int(window_seconds * rate)
    reach = int(reach_seconds * rate)
    recording = numpy.asarray(recording, dtype=numpy.float64)
    reference = numpy.asarray(reference, dtype=numpy.float64)
    shift, values, slips = 0, [], []
    for start in range(0, len(reference) - window + 1, window):
        piece = reference[start:start + window]
        best, best_shift = -1.0, shift
        for candidate in range(shift - reach, shift + reach + 1):
            at = offset + start + candidate
            if at < 0 or at + window > len(recording):
                continue
            heard = recording[at:at + window]
            norm = numpy.sqrt(numpy.dot(heard, heard) * numpy.dot(piece, piece))
            value = float(numpy.dot(heard, piece) / norm) if norm > 0 else 0.0
            if value > best:
                best, best_shift = value, candidate
        if best_shift != shift:
            slips.append(best_shift)
        shift = best_shift
        values.append(best)
    return (float(numpy.mean(values)) if values else 0.0), slips


def gaps(recording, offset, reference, rate, block_seconds=0.02):
    """The 20-ms blocks of the reference's place in the recording (where the
    reference is at more than a third of its peak) that hold less than a
    tenth of the level of the rest: frames lost on the way."""
    import numpy
    block = int(block_seconds * rate)
    found = []
    piece = numpy.asarray(recording[offset:offset + len(reference)])
    reference = numpy.asarray(reference)
    levels = [numpy.sqrt(numpy.mean(piece[at:at + block] ** 2))
              for at in range(0, len(piece) - block + 1, block)]
    wanted = [numpy.sqrt(numpy.mean(reference[at:at + block] ** 2))
              for at in range(0, len(reference) - block + 1, block)]
    if not levels:
        return [0]
    typical = float(numpy.median(levels))
    peak = max(wanted)
    for index, (level, want) in enumerate(zip(levels, wanted)):
        if want > peak / 3 and level < typical / 10:
            found.append(index)
    return found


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
    in both: (one-way delay in seconds, normalised correlation at the
    target, lost 20-ms blocks at the target). The delay is from the chirp's
    place in what entered the source to its place in what the target
    played, each placed by when its recording grew; the correlation is the
    tracked one (tracked_correlation), the chirp's slips printed."""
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
        # What the way holds plays out: a second after the chirp ended.
        heard.wait_for_frames(heard.frames() + rate)
        entered_samples, heard_samples = entered.samples(), heard.samples()
        at_source, _ = find_chirp(entered_samples, reference, start_entered)
        at_target, whole = find_chirp(heard_samples, reference, start_heard)
        if at_source is None or at_target is None:
            return None, whole, []
        correlation, slips = tracked_correlation(heard_samples, at_target, reference, rate)
        print("%s: the chirp's correlation over its whole length %.2f, slips of %s samples"
              % (label, whole, slips or "no"))
        delay = heard.written(at_target) - entered.written(at_source)
        return delay, correlation, gaps(heard_samples, at_target, reference, rate)
    finally:
        entered.end()
        heard.end()
