#!/usr/bin/env bash
# Installs the release build into build/install, then builds the bracket example on its own against that
# tree, finding it with find_package(TarnCore) as a client would, and runs it in build/install-demo.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release >&2
cmake --build --preset release >&2
rm -rf build/install build/install-example build/install-demo
cmake --install build/release --prefix build/install >&2
cmake -S examples -B build/install-example -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_PREFIX_PATH="$PWD/build/install" >&2
cmake --build build/install-example >&2
mkdir -p build/install-demo
build/install-example/bracket build/install-demo
