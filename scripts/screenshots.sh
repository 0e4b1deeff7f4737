#!/usr/bin/env bash
# Draws every window of the application in its states and writes one
# picture of each into docs/screenshots/ (or FOLDER): the main window
# online with its ID, on the local network and offline, the meeting
# window (also in a meeting of three, beside its host's participant list
# and the connection information of its session), the Audio window with the
# stand-in microphone's level, the sign-in dialog of the contact-list
# account, a chat window with a line each way, the contacts window with a
# computer online, a
# message box, the
# password dialog, the control panel of an incoming session (also with a
# chat docked in it and a video collapsed to its header), the
# remote-control window with the partner's test pattern, and in full
# screen, the control panel with the file share listing the partner's file
# and the file-share box with files in their states, the file-transfer window with both folders
# listed and the partner's file-transfer log, a partner's video window showing colour bars, and a notification
# window and a message box with an account's picture, the open and save
# panels, the back monitor of a meeting docked in its panel, and the
# participant list of a remote-control session and of a meeting with a
# participant waiting for admission, the audio conference (voice and
# telephone) with its configuration dialog, and the video tiles of a call,
# and the whiteboard's see-through overlay with a shape of every kind, and
# the invitation mail window with a meeting's invitation, and the main
# window with its chat pane open.
# The windows
# are real
# Qt windows drawn offscreen (no display needed), grabbed by the desktop
# view's "grab" line, in the end-to-end scenario "gallery": the loopback
# test servers, two instances in a session and two on their own, each in
# a home of its own. The gallery's checks run over every picture; their
# findings are printed, and a picture that could not be made fails the run.
# The instances run as the account "nobody" in a private network
# namespace, so it needs root.
#
# Usage: bash scripts/screenshots.sh [FOLDER]
# KL_SCREENSHOTS_BUILD_DIR names a build to use (an existing test build is
# taken as it is configured; by default an optimised one in build/demo, as
# scripts/demo.sh makes it).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
  echo "screenshots.sh runs the instances as another account in a network namespace of" >&2
  echo "their own: run it as root (sudo bash scripts/screenshots.sh)." >&2
  exit 2
fi

bash scripts/setup.sh

BUILD_DIR="${KL_SCREENSHOTS_BUILD_DIR:-build/demo}"
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKL_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$BUILD_DIR" -j "$(nproc)" --target kolmarinth kolmarinth_desktop kl_loopback_servers \
  kl_screen_pattern kl_picture_helpers

OUT="${1:-docs/screenshots}"
mkdir -p "$OUT"
OUT="$(cd "$OUT" && pwd)"
# Everything the run writes lies in a home of its own, removed at the end.
HOME_DIR="$(mktemp -d /tmp/kolmarinth-screenshots.XXXXXX)"
trap 'rm -rf "$HOME_DIR"' EXIT

status=0
# The gallery, then a meeting of three for the meeting window in a meeting
# and the meeting's participant list, then two signed-in users chatting for the sign-in dialog
# (also asking for the code), the account in the contacts window and the chat window, and one
# adding the other's computer through the contacts window's sheet
# (drawn on an X server of the scenario's own, Xvfb).
for scenario in gallery meeting contact-chat contacts view-only options; do
  KL_HOME="$HOME_DIR" KL_GALLERY_OUT="$OUT" KL_GALLERY_CHECKS=report \
    python3 tests/e2e/session_test.py "$BUILD_DIR/tests/kl_loopback_servers" \
    "$BUILD_DIR/program/kolmarinth" "$scenario" || status=$?
done
if [ "$status" -ne 0 ]; then
  echo "The gallery could not draw every window (above); the pictures so far are in $OUT" >&2
  exit "$status"
fi
echo "The pictures are in $OUT"
