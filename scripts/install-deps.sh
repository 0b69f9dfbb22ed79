#!/bin/sh
# Installs the Debian packages that Ferrowin's build, tests and program need.
# Quiet and quick when everything is already there. libsndfile, FFTW and
# libfluidsynth are linked by the benchmarks only, as the references they
# measure against.
set -e

PACKAGES="
build-essential cmake ninja-build ccache pkg-config
libgtest-dev libgmock-dev libbenchmark-dev
xvfb xauth xdotool libxml2-utils imagemagick openbox
libportaudio2 portaudio19-dev libasound2-dev alsa-utils
libcurl4-openssl-dev libssl-dev ca-certificates openssl python3 python3-aiosmtpd
libjemalloc-dev libzstd-dev rapidjson-dev libpcre3-dev libabsl-dev libcrypto++-dev
libhwy-dev libspeexdsp-dev libfftw3-dev
libsndfile1-dev libfluidsynth-dev
libflac-dev libmpg123-dev libvorbis-dev libogg-dev
libgtk-3-dev libxfixes-dev libcairo2-dev libpango1.0-dev librsvg2-dev
fonts-inter-variable fonts-dejavu-core
flac lame vorbis-tools sox timgm6mb-soundfont
locales
clang llvm lld libclang-rt-14-dev
"

SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi

# The start-up tests run once under a German locale (decimal comma).
ensure_locale() {
    if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
        echo "Generating de_DE.UTF-8"
        $SUDO sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
        grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
        $SUDO locale-gen >/dev/null
    fi
}

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -z "$missing" ]; then
    ensure_locale
    exit 0
fi

echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
ensure_locale
