#!/usr/bin/env bash
# Runs every libFuzzer target of a build tree configured with -DVEXIL_FUZZ=ON (clang).
#
#   bash cmake/fuzz.sh BUILD_DIR           the gating run: a fixed seed and a fixed number of runs
#                                          from an empty corpus, so every run tries the same inputs
#   bash cmake/fuzz.sh BUILD_DIR random    a search: a new seed each time, FUZZ_SECONDS per target
#                                          (default 300), growing the corpus kept in the tree
#
# FUZZ_RUNS (default 20000; 5000 for the league exchange, whose one input is a whole exchange) and
# FUZZ_SEED (default 1) set the gating run; JOBS (default: all cores) how many targets run at
# once. Prints one line per target and ends non-zero when any target finds a fault.
set -uo pipefail

dir=${1:?usage: fuzz.sh BUILD_DIR [random]}
mode=${2:-fixed}
runs=${FUZZ_RUNS:-20000}
seed=${FUZZ_SEED:-1}
seconds=${FUZZ_SECONDS:-300}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

# Where it may (root), the gating run gives each target the same process id and a /dev/shm of its
# own: targets name their files after their process id, and names that change from run to run
# would steer the fuzzer to other inputs.
isolate=()
if [ "$mode" != random ] &&
   unshare --mount --pid --fork sh -c 'mount -t tmpfs tmpfs /dev/shm' >/dev/null 2>&1; then
  # shellcheck disable=SC2016
  isolate=(unshare --mount --pid --fork sh -c 'mount -t tmpfs tmpfs /dev/shm && exec "$0" "$@"')
fi

# run_one TARGET: one target, its findings written beside its log (never into the source tree or
# the working directory); its line goes to TARGET's .result file.
run_one() {
  local f=$1 name log n
  name=$(basename "$f")
  log="$dir/$name.log"
  if [ "$mode" = random ]; then
    local corpus="$dir/corpus/$name"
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
  if "$@" -timeout=5 -rss_limit_mb=2048 -artifact_prefix="$dir/$name-" >"$log" 2>&1; then
    echo "   $name: $(grep -E '^Done [0-9]+ runs' "$log" | tail -n 1)" >"$log.result"
  else
    { tail -n 40 "$log"; echo "   $name: FAILED (log: $log)"; } >"$log.result"
  fi
}

# The targets run side by side, as many at once as there are cores (each is one process, and
# each keeps to its own data directory), and report in their order.
targets=()
for f in "$dir"/tests/fuzz/*_fuzz; do
  [ -x "$f" ] && targets+=("$f")
done
[ ${#targets[@]} -gt 0 ] || { echo "   no fuzz targets in $dir/tests/fuzz"; exit 1; }
running=0
for f in "${targets[@]}"; do
  rm -f "$dir/$(basename "$f").log.result"
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
  run_one "$f" &
  running=$((running + 1))
done
wait
bad=0
for f in "${targets[@]}"; do
  result="$dir/$(basename "$f").log.result"
  if [ ! -f "$result" ]; then
    echo "   $(basename "$f"): FAILED (no result)"
    bad=$((bad + 1))
  else
    cat "$result"
    grep -q ': FAILED' "$result" && bad=$((bad + 1))
  fi
done
exit $((bad > 0))
