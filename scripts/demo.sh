#!/usr/bin/env bash
# Builds the release preset and runs the bracket example in a directory (default build/demo), where it
# leaves the project file bracket.qtp, the graph as graph.dot and, when Graphviz is installed, graph.svg.
# The build writes to standard error, so standard output tells only what the example did.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
directory=${1:-$root/build/demo}
mkdir -p "$directory"
directory=$(cd "$directory" && pwd)
cd "$root"

scripts/install-deps.sh
cmake --preset release >&2
cmake --build --preset release --target bracket >&2
build/release/examples/bracket "$directory"
if command -v dot >/dev/null; then
    dot -Tsvg "$directory/graph.dot" -o "$directory/graph.svg"
fi
echo "They are in $directory."
