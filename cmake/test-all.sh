#!/usr/bin/env bash
# Builds the four deliverables (Linux x86-64, Linux AArch64, Windows x86-64, Windows x86) and
# runs every test suite on each: natively, under qemu-user and under wine, each tree built in
# Release as its program ships. Then the four programs as a sysop installs them (make dist:
# stripped, in dist/, taken from those trees) and their checks, and two
# checks of the native code: every native suite (unit and end-to-end) built with clang under
# AddressSanitizer and UndefinedBehaviorSanitizer, and each libFuzzer target for a fixed number
# of runs from a fixed seed. Ends non-zero on any failure, on a target whose tests were not
# found, or when a tool is missing; closes with what was skipped (a test that could not run on
# this machine), the time of each stage and the line "vexil: N passed, N failed, N skipped".
#
#   bash cmake/test-all.sh                        all stages
#   TARGETS="native win64" bash cmake/test-all.sh some of: native aarch64 win64 win32 dist
#                                                 sanitize fuzz (release: dist)
#   JOBS=4                                        parallel builds and tests (default: tests
#                                                 on all cores, the native suites two a core;
#                                                 builds as Ninja chooses)
#   FUZZ_RUNS=50000 FUZZ_SEED=7                   the fuzz stage's runs per target and its seed
#   FUZZ_MODE=random FUZZ_SECONDS=600             a longer search with a new seed (make fuzz)
#   WINEPREFIX=DIR                                the wine prefix, kept for the next run
#                                                 (default: ~/.cache/vexil/wineprefix)
#   BUILD_ROOT=DIR                                where the build trees and logs go (build/)
set -uo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
out=${BUILD_ROOT:-$src/build}
targets=${TARGETS:-native aarch64 win64 win32 dist sanitize fuzz}
targets=" $targets "; targets=${targets// release / dist }
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
# Builds run as many compilers as Ninja's own default (two more than the cores), which keeps the
# cores busy while some compilers wait for the disk.
build_jobs=()
[ -n "${JOBS:-}" ] && build_jobs=(-j "$JOBS")
# The native suites spend most of their time waiting (for the door's screens, its timers, a
# lock's wait): twice as many run at once as there are cores. The emulated suites (aarch64 under
# qemu, Windows under wine) keep the cores busy, and under the sanitizers the tests that time the
# league's exchange against its deadlines on the real clock need their share of the machine:
# those run one a core.
wait_jobs=$((jobs * 2))
mkdir -p "$out"

die() { echo "test-all: $*" >&2; exit 1; }
need() { command -v "$1" >/dev/null 2>&1 || die "missing $1 (run: make deps)"; }
wants() { case " $targets " in *" $1 "*) return 0 ;; *) return 1 ;; esac; }

need cmake; need ninja; need g++
for t in $targets; do
  case $t in
    native) ;;
    dist) need aarch64-linux-gnu-g++; need x86_64-w64-mingw32-g++-posix
          need i686-w64-mingw32-g++-posix; need file ;;
    aarch64) need aarch64-linux-gnu-g++; need qemu-aarch64 ;;
    win64) need x86_64-w64-mingw32-g++-posix; need wine ;;
    win32) need i686-w64-mingw32-g++-posix; need wine
           # Without the 32-bit loader wine runs a 32-bit program as a silent no-op.
           [ -e /usr/lib/wine/wine ] || dpkg -s wine32:i386 >/dev/null 2>&1 ||
             die "missing wine32:i386 (run: make deps)" ;;
    # The clang whose runtime (libclang-rt-14-dev) make deps installs, whatever the default is.
    sanitize|fuzz) need clang-14; need clang++-14 ;;
    *) die "unknown target $t (native aarch64 win64 win32 dist sanitize fuzz)" ;;
  esac
done

# Each stage's wall time, for the closing lines.
stage_times=()
stage_begin() { stage_name=$1; stage_t0=$SECONDS; }
stage_end() { stage_times+=("$stage_name $((SECONDS - stage_t0)) s"); }

# Machines whose kernel runs no 32-bit x86 programs natively (the 32-bit wine loader then fails
# with "Exec format error") get qemu-i386 registered for them. Needs root, as CI has.
ensure_i386() {
  /usr/lib/wine/wine --version >/dev/null 2>&1 && return 0
  command -v qemu-i386 >/dev/null 2>&1 || die "this kernel runs no 32-bit programs and qemu-i386 is missing"
  [ -e /proc/sys/fs/binfmt_misc/register ] ||
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null ||
    die "cannot mount binfmt_misc to run 32-bit wine"
  if [ ! -e /proc/sys/fs/binfmt_misc/qemu-i386 ]; then
    printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386:' \
      >/proc/sys/fs/binfmt_misc/register 2>/dev/null || die "cannot register qemu-i386 for 32-bit programs"
  fi
  /usr/lib/wine/wine --version >/dev/null 2>&1 || die "32-bit wine does not start even under qemu-i386"
  echo "== 32-bit programs run under qemu-i386 on this machine (slow: about a minute a program)"
}

# One wine prefix, kept between runs, made in the background while the native and AArch64
# stages run; the Windows stages wait for it (wait_wine_prefix). Its 64-bit part (for win64) is
# made first and alone, in seconds; the 32-bit part, which takes minutes where 32-bit code is
# emulated, only when the win32 stage is run. Each part is marked once it was made well: a prefix
# half made (wineboot killed or out of time on a loaded machine) would fail the Windows stages
# later in ways that look like ours. One wine server is kept up for the Windows stages; it is
# stopped when the run ends, unless it was already up for this prefix before (another run's).
failed=()
prefix_wanted=0
prefix_job=
prefix_status=$out/wine-prefix.status
prefix_log=$out/wine-prefix.log
own_wineserver=0
prefix_has_64() { [ -f "$WINEPREFIX/.vexil-ready64" ] || prefix_has_32; }
prefix_has_32() {
  [ -f "$WINEPREFIX/.vexil-ready" ] && [ -f "$WINEPREFIX/drive_c/windows/syswow64/rundll32.exe" ]
}

# The 64-bit loader copied into a tree of its own that has no 32-bit loader beside it (its
# libraries and data reached through links): a prefix made through it gets no 32-bit part.
# Prints the loader; fails where the layout is not Debian's.
wine64_alone() {
  local tree=$out/wine64-alone
  rm -rf "$tree" && mkdir -p "$tree/lib/wine" &&
    cp /usr/lib/wine/wine64 "$tree/lib/wine/wine64" &&
    ln -s /usr/lib/wine/wineserver64 "$tree/lib/wine/wineserver" &&
    ln -s /usr/lib/x86_64-linux-gnu "$tree/lib/x86_64-linux-gnu" &&
    ln -s /usr/share "$tree/share" &&
    [ -d /usr/lib/x86_64-linux-gnu/wine ] && [ -d /usr/share/wine ] || return 1
  echo "$tree/lib/wine/wine64"
}

make_prefix_64() {
  echo "== the wine prefix's 64-bit part"
  wineserver -k </dev/null >/dev/null 2>&1
  rm -rf "$WINEPREFIX"
  # Natively some 10 s, a minute on a loaded machine; both parts at once as long as the 32-bit
  # part alone (below).
  local loader bound=600
  loader=$(wine64_alone) ||
    { echo "   (no loader of its own: both parts at once)"; loader=/usr/lib/wine/wine64; bound=1200; }
  timeout "$bound" "$loader" wineboot -i </dev/null || return 1
  timeout 120 wineserver -w </dev/null || return 1
  [ -f "$WINEPREFIX/system.reg" ] && [ -d "$WINEPREFIX/drive_c/windows/system32" ] || return 1
  touch "$WINEPREFIX/.vexil-ready64"
  [ "$loader" = /usr/lib/wine/wine64 ] && [ -f "$WINEPREFIX/drive_c/windows/syswow64/rundll32.exe" ] &&
    touch "$WINEPREFIX/.vexil-ready"
  return 0
}

make_prefix_32() {
  echo "== the wine prefix's 32-bit part"
  rm -f "$WINEPREFIX/.vexil-ready"
  # Without its time stamp wineboot updates the prefix, and the 32-bit loader, there now, makes
  # the 32-bit part. Emulated, that takes minutes: three to seven on a loaded machine.
  rm -f "$WINEPREFIX/.update-timestamp"
  timeout 1200 /usr/lib/wine/wine64 wineboot -u </dev/null || return 1
  timeout 300 wineserver -w </dev/null || return 1
  [ -f "$WINEPREFIX/.update-timestamp" ] &&
    [ -f "$WINEPREFIX/drive_c/windows/syswow64/rundll32.exe" ] || return 1
  touch "$WINEPREFIX/.vexil-ready"
}

# The background job: the parts missing, each tried twice. Its output goes to its own log (the
# stages' logs stay whole); it ends with "ok", "no64" or "no32" and its seconds in the status file.
make_wine_prefix() {
  local t0=$SECONDS status=ok
  if ! prefix_has_64 && ! make_prefix_64 && ! { echo "== not made; once more"; make_prefix_64; }; then
    status=no64
  elif wants win32 && ! prefix_has_32 && ! make_prefix_32 &&
       ! { echo "== not made; once more"; make_prefix_32; }; then
    status=no32
  fi
  echo "$status $((SECONDS - t0))" >"$prefix_status"
}

start_wine_prefix() {
  export WINEPREFIX=${WINEPREFIX:-${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/vexil/wineprefix}
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$(dirname "$WINEPREFIX")"
  prefix_wanted=1
  rm -f "$prefix_status"
  if prefix_has_64 && { ! wants win32 || prefix_has_32; }; then
    echo "kept 0" >"$prefix_status"
    return
  fi
  echo "== the wine prefix $WINEPREFIX is made in the background (log: $prefix_log)"
  make_wine_prefix >"$prefix_log" 2>&1 </dev/null &
  prefix_job=$!
}

# Before the first Windows stage: waits for the prefix, tells how it went and how long it took,
# and starts the wine server. A part that could not be made drops the stages that need it.
wait_wine_prefix() {
  [ "$prefix_wanted" = 1 ] || return 0
  prefix_wanted=0
  local t0=$SECONDS status took
  if [ -n "$prefix_job" ]; then
    wait "$prefix_job"
    prefix_job=
  fi
  read -r status took <"$prefix_status" 2>/dev/null || status=lost took=0
  rm -f "$prefix_status"
  if [ "$status" = kept ]; then
    stage_times+=("wine prefix 0 s (made by an earlier run)")
    status=ok
  else
    stage_times+=("wine prefix $took s (the Windows stages waited $((SECONDS - t0)) s for it)")
  fi
  case $status in
    ok) ;;
    no32)
      tail -n 20 "$prefix_log"
      echo "== the wine prefix's 32-bit part could not be made: the win32 stage is not run"
      failed+=("wine:prefix"); targets=${targets// win32 / } ;;
    *)
      tail -n 20 "$prefix_log"
      echo "== the wine prefix could not be made: the Windows stages are not run"
      failed+=("wine:prefix"); targets=${targets// win64 / }; targets=${targets// win32 / } ;;
  esac
  wants win64 || wants win32 || return 0
  # "wineserver -w" returns at once when no server is up for the prefix.
  if timeout 5 wineserver -w </dev/null >/dev/null 2>&1; then
    own_wineserver=1
    wineserver -p </dev/null >/dev/null 2>&1
  fi
  # A throw-away command first, so wine's background services do not inherit a build's pipes.
  /usr/lib/wine/wine64 cmd /c exit </dev/null >/dev/null 2>&1
}

stop_wine() {
  if [ -n "$prefix_job" ]; then
    # A prefix not finished is not marked ready: ended here, it is made again next time.
    kill "$prefix_job" 2>/dev/null
    wineserver -k </dev/null >/dev/null 2>&1
  fi
  if [ "$own_wineserver" = 1 ]; then wineserver -k </dev/null >/dev/null 2>&1; fi
  own_wineserver=0
}
trap stop_wine EXIT
trap 'exit 130' INT TERM
if wants win64 || wants win32; then
  wants win32 && ensure_i386
  start_wine_prefix
fi

expect_file() {
  case $1 in
    native) echo "ELF 64-bit.*x86-64" ;;
    aarch64) echo "ELF 64-bit.*ARM aarch64" ;;
    win64) echo "PE32\+ executable.*x86-64" ;;
    win32) echo "PE32 executable.*Intel 80386" ;;
  esac
}

passed_total=0
failed_total=0
skipped=()  # "stage: test: what it said"

count_results() {  # count_results STAGE LOG BUILD_DIR: ctest's summary and its skipped tests
  local line
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$2" | tail -n 1)
  if [ -n "$line" ]; then
    local bad all skips
    bad=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    all=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
    # ctest counts a skipped test among the passed ones.
    skips=$(grep -cE '^[[:space:]]*[0-9]+ - .* \(Skipped\)$' "$2")
    passed_total=$((passed_total + all - bad - skips))
    failed_total=$((failed_total + bad))
  fi
  # What each skipped case said: gtest's "Skipped" and its message, the end-to-end tests'
  # "skipped:" lines, from the full output that ctest keeps.
  local said
  said=$(awk '/^[0-9]+\/[0-9]+ Testing: /{t = $3}
              /: Skipped$/ {if ((getline m) > 0) print t ": " m}
              /^skipped: / {print t ": " substr($0, 10)}' \
           "$3/Testing/Temporary/LastTest.log" 2>/dev/null)
  local t
  while IFS= read -r t; do [ -n "$t" ] && skipped+=("$1: $t"); done <<<"$said"
  # A test that ctest skipped without saying why.
  while IFS= read -r t; do
    [ -n "$t" ] && ! grep -qF "$t: " <<<"$said" && skipped+=("$1: $t")
  done < <(sed -nE 's/^[[:space:]]*[0-9]+ - (.*) \(Skipped\)$/\1/p' "$2")
}

# configure NAME DIR [cmake options...]: a fresh configuration every run, so no cached setting
# from an earlier run (or an older toolchain file) outlives its source; objects whose command and
# inputs are unchanged are still reused by the build.
configure() {
  local name=$1 dir=$2; shift 2
  if ! cmake --fresh -S "$src" -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1; then
    cat "$dir.configure.log"; failed+=("$name:configure"); return 1
  fi
}

# build NAME DIR [targets...]
build() {
  local name=$1 dir=$2; shift 2
  local only=()
  [ $# -gt 0 ] && only=(--target "$@")
  if ! cmake --build "$dir" "${build_jobs[@]}" "${only[@]}" >"$dir.build.log" 2>&1; then
    tail -n 60 "$dir.build.log"; failed+=("$name:build"); return 1
  fi
}

check_type() {  # check_type NAME PROGRAM
  command -v file >/dev/null 2>&1 || return 0
  local desc
  desc=$(file -b "$2")
  echo "   $(basename "$2"): $desc"
  grep -Eq "$(expect_file "$1")" <<<"$desc" || { echo "   unexpected program type"; failed+=("$1:type"); }
}

# Each platform's tree is built the way its program ships (Release, linked as make dist links
# it), so the suites test the very program the dist stage then strips and checks, and the four
# programs are not compiled a second time.
dist_trees=()
for t in native aarch64 win64 win32; do
  wants "$t" || continue
  stage_begin "$t"
  dir="$out/$t"
  echo "== $t: configure and build"
  built=0
  mapfile -t opts < <(bash "$src/cmake/dist.sh" options "$t")
  if configure "$t" "$dir" "${opts[@]}" && build "$t" "$dir"; then
    prog="$dir/vexil"; [ -f "$prog.exe" ] && prog="$prog.exe"
    check_type "$t" "$prog"
    built=1
    dist_trees+=("$t")
  fi
  # The Windows tests run in the prefix, made meanwhile; the build needs none.
  case $t in win64|win32) wait_wine_prefix ;; esac
  if [ "$built" = 1 ] && wants "$t"; then
    echo "== $t: tests"
    log="$dir.ctest.log"
    test_jobs=$jobs; [ "$t" = native ] && test_jobs=$wait_jobs
    ctest_cmd="ctest --test-dir '$dir' --no-tests=error --output-on-failure -j $test_jobs"
    if [ "$t" = win32 ] && [ -e /proc/sys/fs/binfmt_misc/qemu-i386 ] &&
       [ "$(head -n 1 /proc/sys/fs/binfmt_misc/qemu-i386)" = enabled ]; then
      # Emulated 32-bit wine finds no console in a pty, crashes on sockets (and on the debugger
      # exception OutputDebugString raises, which the test programs' main keeps away from), and
      # is too slow for tests that time a real peer. It also stops for good (a console request
      # that never returns), or dies with an "unexpected trap" in a thread of its own, at a random
      # one of the menus' screen tests (scoreboards, message boxes, calendar, main menu, the
      # program), which drive the door over a loopback socket and the console, so that suite
      # never ended there (play leaves its games over sockets out of the 32-bit Windows build for
      # the same reason). There the Windows x86 build runs the engine,
      # the platform's file, clock and process suites, the league's file and rules tests, and the
      # menus' and play's tables, rules and key tests; its door, console and socket code and the
      # screens are the Windows x86-64 build's, which runs everything. A suite that still stops
      # fails after five minutes rather than ten.
      ctest_cmd="GTEST_FILTER='-Console*:TerminalConsole*:WindowsConsole*:LeagueServerTest*:LineConn*:LeagueConnectTest*:ScoreboardScreen.*:MessageBox.*:BadInputScreen.*:Calendar.*:MainMenuTest.*:ProgramTest.*:ForcedEnd.*' $ctest_cmd --timeout 300 -E '^(door|wincon)\$'"
      echo "   (emulated 32-bit wine: door, console, socket and screen tests left to the x86-64 build)"
    fi
    case $t in
      win64|win32)
        # The console API under wine needs a terminal on one of the standard streams.
        script -qec "$ctest_cmd >'$log' 2>&1" /dev/null </dev/null >/dev/null 2>&1
        rc=$?
        ;;
      *)
        bash -c "$ctest_cmd" >"$log" 2>&1 </dev/null
        rc=$?
        ;;
    esac
    cat "$log"
    count_results "$t" "$log" "$dir"
    [ $rc -eq 0 ] || failed+=("$t:tests")
  fi
  stage_end
done

# The programs as a sysop installs them (make dist): Release, stripped, one per platform in
# dist/, each checked.
if wants dist; then
  stage_begin dist
  echo "== dist: the four programs, Release, stripped, in ${DIST_DIR:-$src/dist}"
  [ ${#dist_trees[@]} -gt 0 ] && echo "   (from the trees of the stages above: ${dist_trees[*]})"
  BUILD_ROOT=$out JOBS=$jobs DIST_TREES="${dist_trees[*]}" bash "$src/cmake/dist.sh" \
    >"$out/dist.log" 2>&1
  rc=$?
  cat "$out/dist.log"
  passed_total=$((passed_total + $(grep -c ': ok, ' "$out/dist.log")))
  failed_total=$((failed_total + $(grep -c ': FAILED' "$out/dist.log")))
  [ $rc -eq 0 ] || failed+=("dist")
  stage_end
fi

# One clang tree with AddressSanitizer and UndefinedBehaviorSanitizer serves both the native
# suites and the fuzz targets (it carries libFuzzer's coverage too), so the code is compiled once
# for both. Every finding stops the program that made it.
if wants sanitize || wants fuzz; then
  stage_begin "sanitize build"
  dir="$out/sanitize"
  echo "== sanitize: configure and build (clang, AddressSanitizer, UndefinedBehaviorSanitizer)"
  san_built=0
  san_targets=()  # everything; the fuzz targets alone when the suites are not run
  if ! wants sanitize; then
    for f in "$src"/tests/fuzz/*_fuzz.cpp; do san_targets+=("$(basename "$f" .cpp)"); done
  fi
  if CC=clang-14 CXX=clang++-14 configure sanitize "$dir" -DCMAKE_BUILD_TYPE=Debug \
       -DVEXIL_SANITIZE=ON -DVEXIL_FUZZ=ON -DVEXIL_BENCH=OFF &&
     build sanitize "$dir" "${san_targets[@]}"; then
    san_built=1
  fi
  stage_end

  if wants sanitize && [ "$san_built" = 1 ]; then
    stage_begin "sanitize tests"
    echo "== sanitize: tests"
    # Reports go to files, so that one from a program a test started (the door under an
    # end-to-end test, a helper process) is seen even when that test passes over its exit code.
    reports="$dir/sanitizer-reports"
    rm -rf "$reports"; mkdir -p "$reports"
    log="$dir.ctest.log"
    ASAN_OPTIONS="log_path=$reports/asan:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1" \
    UBSAN_OPTIONS="log_path=$reports/ubsan:print_stacktrace=1:halt_on_error=1" \
      ctest --test-dir "$dir" --no-tests=error --output-on-failure -j "$jobs" >"$log" 2>&1 </dev/null
    rc=$?
    cat "$log"
    count_results sanitize "$log" "$dir"
    [ $rc -eq 0 ] || failed+=("sanitize:tests")
    if [ -n "$(ls -A "$reports")" ]; then
      for r in "$reports"/*; do echo "--- $r"; head -n 60 "$r"; done
      failed+=("sanitize:reports")
      failed_total=$((failed_total + 1))
    fi
    stage_end
  fi

  if wants fuzz && [ "$san_built" = 1 ]; then
    stage_begin fuzz
    fuzz_mode=${FUZZ_MODE:-fixed}
    echo "== fuzz: $fuzz_mode"
    bash "$src/cmake/fuzz.sh" "$dir" "$fuzz_mode" >"$dir.fuzz.log" 2>&1
    rc=$?
    cat "$dir.fuzz.log"
    passed_total=$((passed_total + $(grep -c ': Done [0-9]* runs' "$dir.fuzz.log")))
    failed_total=$((failed_total + $(grep -c ': FAILED' "$dir.fuzz.log")))
    [ $rc -eq 0 ] || failed+=("fuzz")
    stage_end
  fi
fi

echo
for s in "${skipped[@]}"; do echo "skipped: $s"; done
for s in "${stage_times[@]}"; do echo "time: $s"; done
if [ ${#failed[@]} -ne 0 ]; then
  echo "failed: ${failed[*]}"
  echo "vexil: $passed_total passed, $((failed_total > 0 ? failed_total : ${#failed[@]})) failed, ${#skipped[@]} skipped"
  exit 1
fi
echo "vexil: $passed_total passed, 0 failed, ${#skipped[@]} skipped"
