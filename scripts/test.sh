#!/usr/bin/env bash
# Builds one preset (release, asan, tsan or thread-safety; default release) and runs its tests.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-release}

scripts/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset" -j "$(nproc)"
