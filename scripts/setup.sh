#!/usr/bin/env bash
# Installs what the build, the tests and the tools need on Debian 12, skipping
# what is already there. Safe to run again at any time.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev
    libjs-jquery libjs-bootstrap
    locales
    minify
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

# Node.js may come from another source than Debian (with npm inside it); only
# ask Debian for it when the commands are missing.
if ! command -v node >/dev/null 2>&1; then
    missing+=(nodejs)
fi
if ! command -v npm >/dev/null 2>&1; then
    missing+=(npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then
        SUDO="sudo"
    fi
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The node tool that checks minified code against real parsers (tests only).
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ -f "$top/tests/oracle/package-lock.json" ]; then
    if [ ! -d "$top/tests/oracle/node_modules" ] ||
        [ "$top/tests/oracle/package-lock.json" -nt "$top/tests/oracle/node_modules/.package-lock.json" ]; then
        (cd "$top/tests/oracle" && npm ci --no-audit --no-fund --loglevel=error)
    fi
fi
