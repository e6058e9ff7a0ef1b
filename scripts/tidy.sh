#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy, every finding an error) on the library, the kernel layer and
# the reference host, with the compile commands of the release preset; the files are checked in parallel.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release >&2
# The generated sources must exist for the compile commands to hold.
cmake --build --preset release --target TarnCore_10_0 >&2
find source/TarnCore platform/kernel host -name '*.cpp' -print0 |
    xargs -0 -P "$(nproc)" -n 4 clang-tidy -p build/release --quiet --extra-arg=-Wno-unknown-warning-option
