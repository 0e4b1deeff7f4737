#!/usr/bin/env bash
# Installs every Debian package that building, running and testing need.
# Idempotent: packages already present are skipped, and the package lists are
# refreshed only when something must actually be installed.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  clang libclang-rt-14-dev mold lld clang-format
  libboost-dev libboost-regex-dev libboost-date-time-dev libicu-dev
  libcrypto++-dev libcurl4-openssl-dev libjsoncpp-dev libxml2-dev zlib1g-dev libjpeg62-turbo-dev libpng-dev
  libvpx-dev libyuv-dev libopus-dev libspeex-dev libspeexdsp-dev libtheora-dev libogg-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-cryptography openssl libxml2-utils
  # ip(8) and ss(8): the tests check listeners and change routes in private
  # network namespaces.
  iproute2
  # A poor network on a private namespace's loopback: an iptables rule queues
  # its packets to a test helper that drops, delays and reorders them.
  iptables libnetfilter-queue-dev
  # The two NAT boxes of the end-to-end run's NAT ways masquerade with
  # nftables rules in their own network namespaces.
  nftables
  # Servers and clients the HTTP client's tests run on loopback.
  nginx-light squid tinyproxy apache2-utils curl wget
  # Reference encoders and decoders the screen codec's tests make their
  # corpus with and compare against.
  libjpeg-turbo-progs vpx-tools ffmpeg python3-crcmod
  # Reference tools the media codecs' tests compare against: Opus and
  # Speex encoders and decoders, tones and rate conversion, Ogg stream
  # checks, and the spectra of decoded signals.
  opus-tools speex sox oggz-tools python3-numpy
  # Loads the jitter buffer's matrix log files the way their readers do.
  octave
  # Reads the processed images of the interface back for comparison.
  python3-pil
  # Unpacks a customised module's downloaded configuration.
  unzip
  # The remote cursor's tests: cursor files made by icotool (decoded by
  # Pillow), and the bitmap header's field offsets checked against the
  # Windows headers of the cross compiler.
  icoutils g++-mingw-w64-x86-64
  # The desktop view (Qt 6 Widgets) and what its tests and the windowed
  # scenario run it under: an X server without a screen, a person's clicks
  # and keys, and screenshots of the root window.
  qt6-base-dev xvfb xauth xdotool imagemagick fonts-dejavu-core
  # The pictures of the catalogue, drawn from SVG.
  qt6-svg-dev
  # The embedded web pages' browser engine and the web channel their
  # scripts call the program through.
  qt6-webengine-dev qt6-webchannel-dev
  # The picker scenario's page service over TLS: its test authority goes
  # into the instance's own certificate store, which the engine reads.
  libnss3-tools
  # The benchmarks' baselines (openssl's cipher and TLS, linked to the
  # benchmark program only) and their instruction counts (callgrind).
  libssl-dev valgrind
  # Qt's platform plugin for a desktop that offers only Wayland.
  qt6-wayland
  # The desktop clipboard's tests read and set the X server's clipboard as
  # another application does.
  xclip
  # The user's idle time from the X server (its screen-saver extension),
  # which the desktop process also keeps from blanking a shared display.
  libxss-dev
  # The chat's tests lay out bidirectional text with FriBidi's own program.
  libfribidi-bin
  # The desktop process shares and controls the X display: the picture
  # through shared memory with its changes, the cursor, the monitors, posted
  # keys and pointer with the keyboard's layout.
  libx11-dev libxext-dev libxdamage-dev libxfixes-dev libxrandr-dev libxtst-dev
  # The black screen: the windows beneath it composed for the partner.
  libxcomposite-dev libxrender-dev
  # The display's own keyboards and pointers switched off and on (XInput 2),
  # and in the tests read by the X server's own client for them.
  libxi-dev xinput
  libxkbcommon-dev
  # The resolution changes of a shared display are tested against an X
  # server whose output offers several sizes, as a monitor does.
  xserver-xorg-core xserver-xorg-video-dummy
  # The X clients the desktop process's tests show and act on, the root
  # window's picture to compare with, the monitors and the keyboard layout
  # to switch.
  xterm x11-apps x11-utils x11-xserver-utils x11-xkb-utils
  # The sound server's client library (devices, capture and playback), and
  # for its tests a private sound server on null sinks with its players and
  # recorders.
  libpulse-dev pulseaudio pulseaudio-utils
  # The installed layout's checks: the menu entry and the AppStream file
  # validated, the icons drawn from SVG at each size; the Debian package's
  # dependencies (dpkg-shlibdeps).
  desktop-file-utils appstream librsvg2-bin dpkg-dev
  # The desktop process shares a Wayland desktop: the desktop portal's and
  # the compositor's screen-cast and remote-desktop interfaces over D-Bus
  # (sd-bus), the frames as a PipeWire stream. For its tests a headless
  # compositor with its own bus, PipeWire and session manager, the portal
  # with its GNOME backend, and a Wayland terminal to type into; a stand-in
  # portal in python (python3-dbus) for the portal's dialog answers.
  libpipewire-0.3-dev libsystemd-dev
  mutter pipewire wireplumber foot dbus xdg-desktop-portal xdg-desktop-portal-gnome
  python3-dbus python3-gi
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
