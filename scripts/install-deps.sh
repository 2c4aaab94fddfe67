#!/usr/bin/env bash
# Installs, from Debian's archive, every package the project needs that is not
# there yet. Idempotent: a machine that has everything is left alone.
set -euo pipefail

packages=(
    # toolchain
    g++ cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
    # JUCE (module sources) and what its modules link on Linux
    juce-modules-source libpng-dev libjpeg-dev zlib1g-dev libasound2-dev libfreetype-dev
    libfontconfig1-dev libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev
    libxrandr-dev libxrender-dev
    # tests and benchmarks
    libgtest-dev libbenchmark-dev libebur128-dev xvfb xauth valgrind
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
