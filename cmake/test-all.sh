#!/usr/bin/env bash
# Builds the four deliverables (Linux x86-64, Linux AArch64, Windows x86-64, Windows x86) and
# runs every test suite on each: natively, under qemu-user and under wine. With clang present it
# also runs each libFuzzer target for a short, bounded time. Ends non-zero on any failure, on a
# target whose tests were not found, or when an emulator is missing.
#
#   bash cmake/test-all.sh            all of it
#   TARGETS="native win64" bash cmake/test-all.sh
#   FUZZ_SECONDS=0 bash cmake/test-all.sh   skips the fuzz runs
set -uo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
out=${BUILD_ROOT:-$src/build}
targets=${TARGETS:-native aarch64 win64 win32}
fuzz_seconds=${FUZZ_SECONDS:-10}
jobs=$(nproc 2>/dev/null || echo 2)
mkdir -p "$out"

die() { echo "test-all: $*" >&2; exit 1; }
need() { command -v "$1" >/dev/null 2>&1 || die "missing $1 (run: make deps)"; }

need cmake; need ninja; need g++
for t in $targets; do
  case $t in
    aarch64) need aarch64-linux-gnu-g++; need qemu-aarch64 ;;
    win64) need x86_64-w64-mingw32-g++-posix; need wine ;;
    win32) need i686-w64-mingw32-g++-posix; need wine
           # Without the 32-bit loader wine runs a 32-bit program as a silent no-op.
           [ -e /usr/lib/wine/wine ] || dpkg -s wine32:i386 >/dev/null 2>&1 ||
             die "missing wine32:i386 (run: make deps)" ;;
  esac
done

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

# One wine prefix with 32- and 64-bit support, kept between runs (making it takes minutes when
# 32-bit code is emulated), and one wine server kept up for the whole run.
case " $targets " in
  *" win64 "*|*" win32 "*)
    case " $targets " in *" win32 "*) ensure_i386 ;; esac
    export WINEPREFIX=${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/vexil/wineprefix}
    export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    mkdir -p "$(dirname "$WINEPREFIX")"
    if [ ! -d "$WINEPREFIX/drive_c/windows/syswow64" ] || [ ! -f "$WINEPREFIX/.vexil-ready" ]; then
      echo "== preparing the wine prefix $WINEPREFIX"
      rm -rf "$WINEPREFIX"
      timeout 1200 wine wineboot -i </dev/null >/dev/null 2>&1
      wineserver -w </dev/null >/dev/null 2>&1
      touch "$WINEPREFIX/.vexil-ready"
    fi
    wineserver -p </dev/null >/dev/null 2>&1
    # A throw-away command first, so wine's background services do not inherit a build's pipes.
    /usr/lib/wine/wine64 cmd /c exit </dev/null >/dev/null 2>&1
    ;;
esac

toolchain() {
  case $1 in
    native) echo "" ;;
    aarch64) echo "-DCMAKE_TOOLCHAIN_FILE=$src/cmake/toolchains/aarch64-linux.cmake" ;;
    win64) echo "-DCMAKE_TOOLCHAIN_FILE=$src/cmake/toolchains/mingw-win64.cmake" ;;
    win32) echo "-DCMAKE_TOOLCHAIN_FILE=$src/cmake/toolchains/mingw-win32.cmake" ;;
  esac
}

expect_file() {
  case $1 in
    native) echo "ELF 64-bit.*x86-64" ;;
    aarch64) echo "ELF 64-bit.*ARM aarch64" ;;
    win64) echo "PE32\+ executable.*x86-64" ;;
    win32) echo "PE32 executable.*Intel 80386" ;;
  esac
}

failed=()
passed_total=0
failed_total=0

count_results() {  # reads ctest's summary line from a log
  local line
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -n 1)
  if [ -n "$line" ]; then
    local bad all
    bad=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    all=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
    passed_total=$((passed_total + all - bad))
    failed_total=$((failed_total + bad))
  fi
}

for t in $targets; do
  dir="$out/$t"
  echo "== $t: configure and build"
  # shellcheck disable=SC2046
  if ! cmake -S "$src" -B "$dir" -G Ninja $(toolchain "$t") >"$dir.configure.log" 2>&1; then
    cat "$dir.configure.log"; failed+=("$t:configure"); continue
  fi
  if ! cmake --build "$dir" -j "$jobs" >"$dir.build.log" 2>&1; then
    tail -n 60 "$dir.build.log"; failed+=("$t:build"); continue
  fi
  prog="$dir/vexil"; [ -f "$prog.exe" ] && prog="$prog.exe"
  if command -v file >/dev/null 2>&1; then
    desc=$(file -b "$prog")
    echo "   $(basename "$prog"): $desc"
    grep -Eq "$(expect_file "$t")" <<<"$desc" || { echo "   unexpected program type"; failed+=("$t:type"); }
  fi
  echo "== $t: tests"
  log="$dir.ctest.log"
  ctest_cmd="ctest --test-dir '$dir' --no-tests=error --output-on-failure -j $jobs"
  # 32-bit wine emulated by qemu-i386 now and then dies on its own; one more try tells that
  # apart from a failing test, which fails both times.
  if [ "$t" = win32 ] && [ -e /proc/sys/fs/binfmt_misc/qemu-i386 ]; then
    ctest_cmd="$ctest_cmd --repeat until-pass:2"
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
  count_results "$log"
  [ $rc -eq 0 ] || failed+=("$t:tests")
done

if [ "$fuzz_seconds" != 0 ] && command -v clang++ >/dev/null 2>&1; then
  dir="$out/fuzz"
  echo "== fuzz: configure and build (clang, libFuzzer)"
  if CC=clang CXX=clang++ cmake -S "$src" -B "$dir" -G Ninja -DVEXIL_FUZZ=ON -DVEXIL_TESTS=OFF \
       -DVEXIL_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug >"$dir.configure.log" 2>&1 &&
     cmake --build "$dir" -j "$jobs" >"$dir.build.log" 2>&1; then
    for f in "$dir"/tests/fuzz/*_fuzz; do
      [ -x "$f" ] || continue
      name=$(basename "$f")
      corpus="$dir/corpus/$name"; mkdir -p "$corpus"
      if "$f" -max_total_time="$fuzz_seconds" -timeout=5 -rss_limit_mb=2048 "$corpus" \
           >"$dir/$name.log" 2>&1; then
        echo "   $name: $(grep -E '^Done [0-9]+ runs' "$dir/$name.log" | tail -n 1)"
        passed_total=$((passed_total + 1))
      else
        tail -n 40 "$dir/$name.log"; failed+=("fuzz:$name"); failed_total=$((failed_total + 1))
      fi
    done
  else
    tail -n 60 "$dir.build.log" 2>/dev/null || cat "$dir.configure.log"; failed+=("fuzz:build")
  fi
fi

echo
if [ ${#failed[@]} -ne 0 ]; then
  echo "failed: ${failed[*]}"
  echo "vexil: $passed_total passed, $((failed_total > 0 ? failed_total : ${#failed[@]})) failed"
  exit 1
fi
echo "vexil: $passed_total passed, 0 failed"
