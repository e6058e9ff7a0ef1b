#!/usr/bin/env bash
# The component library defines exactly its three entry points in its dynamic symbol table.
set -euo pipefail
actual=$(nm -D --defined-only "$1" | awk '{print $NF}' | sort)
expected=$(printf '%s\n' Quor_Comp_Info Quor_Comp_Init Quor_Get_ServiceVersionTable)
if [[ $actual != "$expected" ]]; then
    printf 'exported symbols differ:\n%s\n' "$actual" >&2
    exit 1
fi
