"""The cost of a meeting for each instance: steps of the end-to-end scenarios
(tests/e2e/session_test.py) run on a build's programs (an optimised one:
build/bench by default). First a two-party voice meeting, on the stand-in
devices and then on the sound server's (a private server per instance, a tone
into each microphone), both parties printed as text: each one's share of a
core, wakeups a second and RSS. Then the three-party meeting with real
windows (the meeting-cost step): the same with voice alone and with voice
and video, and the RSS growth of the meeting with video after its first
minute.

Usage: meeting_cost.py [BUILD_DIR]   (KL_MEETING_COST_SECONDS: seconds of a
measurement, 20; KL_MEETING_COST_MINUTES: minutes of the meeting with video,
2; the issue's long meeting is 10). Ends with the first status of a step
that did not pass (77: the machine cannot run the instances apart).
"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build",
                                                                                 "bench"))
    for step in ("meeting-cost-two", "meeting-cost-two-sound-server", "meeting-cost"):
        with tempfile.TemporaryDirectory(prefix="meeting-cost-") as home:
            environment = dict(os.environ, KL_HOME=home, KL_HEADLESS="1")
            status = subprocess.call(
                ["/usr/bin/python3", os.path.join(SOURCE, "tests", "e2e", "session_test.py"),
                 os.path.join(build, "tests", "kl_loopback_servers"),
                 os.path.join(build, "program", "kolmarinth"), step], env=environment)
        if status != 0:
            return status
    return 0


if __name__ == "__main__":
    sys.exit(main())
