#!/usr/bin/env bash
# Installs what the build needs from Debian (when it is missing), configures and builds
# Brelvatik.vst3 and the tests into ./build. Extra arguments go to the CMake configure step.
# BRELVATIK_JOBS sets how many compile jobs run at once (default: one per core).
set -euo pipefail
cd "$(dirname "$0")"

packages=(
    cmake g++ make pkg-config patch
    juce-modules-source juce-tools
    libgtest-dev googletest libbenchmark-dev
    xvfb xauth
    libx11-dev libxtst-dev libpng-dev
    # FuzzedDataProvider.h, which the fuzz targets replayed by the tests decode their input with
    libclang-rt-14-dev
)

scripts/install-packages.sh "${packages[@]}"

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build build --parallel "${BRELVATIK_JOBS:-$(nproc)}"
