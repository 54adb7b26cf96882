#!/usr/bin/env bash
# Installs those of the named Debian packages that are missing, with apt-get (through sudo when not
# run as root). With --with-sources first, also makes sure apt has source entries, for
# `apt-get source`: they are made from the machine's own binary entries.
set -euo pipefail

with_sources=0
[ "${1:-}" = "--with-sources" ] && { with_sources=1; shift; }

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

need_update=0

if [ $with_sources -eq 1 ] &&
   ! grep -rqs "^Types:.*deb-src\|^deb-src" /etc/apt/sources.list /etc/apt/sources.list.d/; then
    echo "Adding source entries beside the machine's binary ones"
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        # Stanza by stanza, leaving out the security archive, whose source packages could not be
        # fetched here (the release and updates suites carry the ones the build needs).
        awk -v RS= -v ORS='\n\n' '!/Suites:[^\n]*-security/ { sub(/Types: deb\n/, "Types: deb-src\n"); print }' "$f" |
            "${sudo_cmd[@]}" tee "/etc/apt/sources.list.d/src-$(basename "$f")" >/dev/null
    done
    if [ -f /etc/apt/sources.list ]; then
        sed -n '/-security/!s/^deb /deb-src /p' /etc/apt/sources.list |
            "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/src-sources.list >/dev/null
    fi
    need_update=1
fi

missing=()
for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ] || [ $need_update -eq 1 ]; then
    "${sudo_cmd[@]}" apt-get update
fi

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
