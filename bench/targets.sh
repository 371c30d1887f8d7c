#!/usr/bin/env bash
# Times the suite's commands against the floor programs, one compare run per speed target.
# Usage: bench/targets.sh [NAME...]   (no name: all targets)
# Needs the floors and fixtures of the shared workshop: SHARED_BENCH (default ../shared/bench
# beside the checkout) with its build.sh and fixtures.sh already run; BUILD (default ./build).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
shared=${SHARED_BENCH:-$top/../shared/bench}
build=${BUILD:-$top/build}
F=${F:-${TMPDIR:-/tmp}/bench-fixtures}
B=${B:-${TMPDIR:-/tmp}/bench-bin}
V=${V:-${TMPDIR:-/tmp}/bench-victim}
runs=${RUNS:-7}

compare() { LC_ALL=C.UTF-8 python3 "$shared/compare.py" -n "$runs" "$@" | tail -1; }

declare -A targets=(
  [tave-1U]="compare '$build/tave -1 -U $F/flat' '$B/floor_getdents -p $F/flat'"
  [tave-1U-20k]="compare '$build/tave -1 -U $F/flat-20k' '$B/floor_getdents -p $F/flat-20k'"
  [tave-1]="compare '$build/tave -1 $F/flat' '$B/floor_getdents -p $F/flat'"
  [tave-C]="compare '$build/tave -C -w 200 $F/flat' '$B/floor_getdents -p $F/flat'"
  [tave-R]="compare '$build/tave -R -1 $F/tree' '$B/floor_walk -p $F/tree'"
  [tave-l]="compare '$build/tave -l $F/flat' '$B/floor_lstat -p $F/flat'"
  [tave-lR]="compare '$build/tave -lR $F/tree' '$B/floor_walk -p $F/tree'"
  [tave-color]="compare '$build/tave --color=always -1 $F/flat' '$B/floor_lstat -p $F/flat'"
  [tallo-l]="compare '$build/tallo -l $F/text-ascii.txt' '$B/floor_read $F/text-ascii.txt'"
  [tallo-l-short]="compare '$build/tallo -l $F/text-short.txt' '$B/floor_read $F/text-short.txt'"
  [tallo-default]="compare '$build/tallo $F/text-ascii.txt' '$B/floor_read $F/text-ascii.txt'"
  [tallo-all-utf8]="compare '$build/tallo -lwmcL $F/text-utf8.txt' '$B/floor_read $F/text-utf8.txt'"
  [purj-r]="compare --setup 'find $V -delete 2>/dev/null; cp -a $F/tree $V' '$build/purj -r $V' '$B/floor_unlink_tree $V'"
)

names=("$@")
((${#names[@]})) || names=(tave-1U tave-1U-20k tave-1 tave-C tave-R tave-l tave-lR tave-color
                           tallo-l tallo-l-short tallo-default tallo-all-utf8 purj-r)
for name in "${names[@]}"; do
  printf '%-16s ' "$name"
  eval "${targets[$name]}"
done
