#!/usr/bin/env bash
# Runs every libFuzzer target of a build tree configured with -DVEXIL_FUZZ=ON (clang).
#
#   bash cmake/fuzz.sh BUILD_DIR           the gating run: a fixed seed and a fixed number of runs
#                                          from an empty corpus, so every run tries the same inputs
#   bash cmake/fuzz.sh BUILD_DIR random    a search: a new seed each time, FUZZ_SECONDS per target
#                                          (default 300), growing the corpus kept in the tree
#
# FUZZ_RUNS (default 20000; 5000 for the league exchange, whose one input is a whole exchange) and
# FUZZ_SEED (default 1) set the gating run. Prints one line per target and ends non-zero when any
# target finds a fault.
set -uo pipefail

dir=${1:?usage: fuzz.sh BUILD_DIR [random]}
mode=${2:-fixed}
runs=${FUZZ_RUNS:-20000}
seed=${FUZZ_SEED:-1}
seconds=${FUZZ_SECONDS:-300}

# Where it may (root), the gating run gives each target the same process id and a /dev/shm of its
# own: targets name their files after their process id, and names that change from run to run
# would steer the fuzzer to other inputs.
isolate=()
if [ "$mode" != random ] &&
   unshare --mount --pid --fork sh -c 'mount -t tmpfs tmpfs /dev/shm' >/dev/null 2>&1; then
  # shellcheck disable=SC2016
  isolate=(unshare --mount --pid --fork sh -c 'mount -t tmpfs tmpfs /dev/shm && exec "$0" "$@"')
fi

bad=0
found=0
for f in "$dir"/tests/fuzz/*_fuzz; do
  [ -x "$f" ] || continue
  found=$((found + 1))
  name=$(basename "$f")
  log="$dir/$name.log"
  if [ "$mode" = random ]; then
    corpus="$dir/corpus/$name"
    mkdir -p "$corpus"
    set -- "$f" -max_total_time="$seconds" "$corpus"
  else
    # One input of the league exchange target runs a whole exchange: a quarter of the runs keeps
    # it near the others' time.
    n=$runs
    [ "$name" = league_get_fuzz ] && [ -z "${FUZZ_RUNS:-}" ] && n=$((runs / 4))
    # The fuzzer learns from the values its target compares; with addresses that move from run to
    # run (ASLR) it would try other inputs each time, so the gating run keeps them fixed.
    set -- "${isolate[@]}" setarch "$(uname -m)" -R "$f" -seed="$seed" -runs="$n"
  fi
  # Findings are written beside the log, never into the source tree or the working directory.
  if "$@" -timeout=5 -rss_limit_mb=2048 -artifact_prefix="$dir/$name-" >"$log" 2>&1; then
    echo "   $name: $(grep -E '^Done [0-9]+ runs' "$log" | tail -n 1)"
  else
    tail -n 40 "$log"
    echo "   $name: FAILED (log: $log)"
    bad=$((bad + 1))
  fi
done
[ "$found" -gt 0 ] || { echo "   no fuzz targets in $dir/tests/fuzz"; exit 1; }
exit $((bad > 0))
