#!/usr/bin/env bash
# Does all set-up (packages, configure, build) and runs every test.
#   scripts/test.sh            the normal build (build/default)
#   scripts/test.sh asan       the AddressSanitizer + UBSan build (build/asan)
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$top"
preset="${1:-default}"

scripts/setup.sh
cmake --preset "$preset"
cmake --build --preset "$preset"
ctest --preset "$preset" -j"$(nproc)"
