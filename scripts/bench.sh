#!/usr/bin/env bash
# Builds the optimised configuration with the benchmarks into build/bench and runs them, passing the
# arguments on (Google Benchmark flags, such as --benchmark_filter=Generate or --benchmark_repetitions=3).
# Build output goes to standard error, so that standard output holds the results alone.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh >&2
cmake --preset release -B build/bench -DTARN_BUILD_BENCHMARKS=ON >&2
cmake --build build/bench --target tarn_bench >&2
exec build/bench/benchmarks/tarn_bench "$@"
