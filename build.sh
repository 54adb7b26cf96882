#!/usr/bin/env bash
# Installs what the build needs from Debian (when it is missing), configures and builds
# Brelvatik.vst3 and the tests into ./build. Extra arguments go to the CMake configure step.
set -euo pipefail
cd "$(dirname "$0")"

packages=(
    cmake g++ make pkg-config
    juce-modules-source juce-tools
    libgtest-dev googletest libbenchmark-dev
    xvfb xauth
    libx11-dev libxtst-dev libpng-dev
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build build --parallel "$(nproc)"
