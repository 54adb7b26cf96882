#!/usr/bin/env bash
# Cross-builds Brelvatik.vst3 for 64-bit Windows with Debian's MinGW-w64 into ./build-win and, unless
# --no-test is given, runs its tests under Wine. Installs what it needs from Debian when missing.
#
# Debian has no MinGW builds of libpng and libjpeg, which Debian's JUCE takes from the system, so
# they are built here as static libraries from Debian's own source packages (never committed).
# The Linux bundle from ./build.sh is the reference for the processing test, which holds the
# Windows module's audio to within a few float steps of the Linux module's (MinGW-w64's and glibc's
# powf, sinf, cosf and tanhf round differently); without it that test is skipped.
# BRELVATIK_JOBS sets how many compile jobs run at once (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-win
deps=$build/deps
run_tests=1
[ "${1:-}" = "--no-test" ] && { run_tests=0; shift; }

packages=(
    cmake make g++ pkg-config dpkg-dev patch
    g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev
    juce-modules-source juce-tools googletest
    wine wine64 xvfb xauth
)

"$root/scripts/install-packages.sh" --with-sources "${packages[@]}"

toolchain=$root/cmake/mingw-w64-x86_64.cmake
prefix=$deps/prefix
jobs=${BRELVATIK_JOBS:-$(nproc)}

# --- libpng and libjpeg, static, for MinGW ------------------------------------------------------
build_dep() { # source-package  folder  cmake-args...
    local pkg=$1 dir=$2
    shift 2
    if [ -f "$deps/$dir.done" ]; then return; fi
    echo "Building $dir for MinGW from Debian's source package $pkg"
    mkdir -p "$deps/src"
    rm -rf "$deps/src/$dir" "$deps/$dir-build"
    local log=$deps/$dir.log
    if ! {
        (cd "$deps/src" && apt-get source --download-only "$pkg" &&
            dpkg-source -x "$(ls ${pkg}_*.dsc | head -n1)" "$dir") &&
        cmake -S "$deps/src/$dir" -B "$deps/$dir-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
            -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
            -DCMAKE_POSITION_INDEPENDENT_CODE=ON "$@" &&
        cmake --build "$deps/$dir-build" --parallel "$jobs" &&
        cmake --install "$deps/$dir-build"
    } >"$log" 2>&1; then
        tail -n 40 "$log"
        echo "Building $dir failed; the whole log is $log" >&2
        exit 1
    fi
    touch "$deps/$dir.done"
}

build_dep libpng1.6 libpng -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
# JUCE reads libjpeg's internal declarations too; Debian's libjpeg-dev installs jpegint.h for that.
build_dep libjpeg-turbo libjpeg -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
    -DWITH_TURBOJPEG=OFF
cp "$deps/src/libjpeg/jpegint.h" "$prefix/include/"
# JUCE includes <jpeglib.h> inside a namespace of its own and, with GCC on Windows, expects
# `boolean` there; the Windows jconfig.h leaves it out once <rpcndr.h> has declared a global one.
# The two are the same type (unsigned char), so declaring it in both places is harmless.
sed -i '/^#ifndef __RPCNDR_H__/s/.*/#if 1/' "$prefix/include/jconfig.h"

# --- the module and its tests ------------------------------------------------------------------
linux_bundle=$root/build/plugin/Brelvatik_artefacts/Release/VST3/Brelvatik.vst3
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 \
    -DBRELVATIK_WINDOWS_DEPS="$prefix" -DBRELVATIK_BUILD_BENCHMARKS=OFF \
    -DBRELVATIK_LINUX_BUNDLE="$linux_bundle" "$@"
cmake --build "$build" --parallel "$jobs"

[ $run_tests -eq 1 ] || exit 0
# One virtual display for the whole run; every test program runs through build-win/wine-run.sh.
# The Wine prefix is made first, so that its time (bounded there) is not a test's.
xvfb-run -a "$build/wine-run.sh"
status=0
xvfb-run -a ctest --test-dir "$build" --output-on-failure || status=$?
WINEPREFIX="$build/wineprefix" wineserver -k 2>/dev/null || true
exit $status
