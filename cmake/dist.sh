#!/usr/bin/env bash
# The four programs as a sysop installs them: built in Release, stripped, into dist/, each named
# for its platform. Then each is checked: its file type, stripped, and that the Linux x86-64 one
# starts (its usage screen ends with 0). The Linux programs carry their C++ runtime, so all they
# ask of the machine is glibc and the libgcc_s that comes with it: each is checked to need no
# other shared library and no glibc newer than GLIBC_FLOOR, the version the README gives.
#
#   bash cmake/dist.sh          build and check
#   bash cmake/dist.sh check    check what dist/ holds
#   BUILD_ROOT=build            where the build trees go
#   DIST_DIR=dist               where the programs go
#   JOBS=4                      parallel builds (default: all cores)
#
# Ends non-zero when a program fails to build or a check fails; prints one line per program.
set -uo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
out=${BUILD_ROOT:-$src/build}
dist=${DIST_DIR:-$src/dist}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

# The newest glibc a Linux program may ask for. Any program linked against glibc 2.34 or later
# asks for 2.34 (its start-up code's symbol version), whatever its own code calls.
GLIBC_FLOOR=2.34
# The shared libraries a Linux program may need: glibc's own, and libgcc_s (part of every
# glibc system: glibc itself loads it to unwind a cancelled thread).
glibc_libs='^(libc\.so\.6|libm\.so\.6|ld-linux-x86-64\.so\.2|ld-linux-aarch64\.so\.1|libgcc_s\.so\.1)$'

# name, toolchain file (none: the host's compiler), what `file` says of it
programs=(
  "vexil-linux-x86_64||ELF 64-bit.*x86-64"
  "vexil-linux-aarch64|aarch64-linux|ELF 64-bit.*ARM aarch64"
  "vexil-win64.exe|mingw-win64|PE32\+ executable.*x86-64"
  "vexil-win32.exe|mingw-win32|PE32 executable.*Intel 80386"
)

bad=0

build_one() {  # build_one NAME TOOLCHAIN
  local name=$1 toolchain=$2 dir="$out/dist-${1%.exe}"
  local opts=(-DCMAKE_BUILD_TYPE=Release -DVEXIL_TESTS=OFF -DVEXIL_BENCH=OFF
              -DCMAKE_EXE_LINKER_FLAGS_RELEASE=-s)
  [ -n "$toolchain" ] && opts+=("-DCMAKE_TOOLCHAIN_FILE=$src/cmake/toolchains/$toolchain.cmake")
  # The C++ runtime linked in: the build machine's libstdc++ may be newer than a BBS's (the
  # Windows toolchains link it in for every build). Its unused parts are dropped, or its
  # random_device would ask for glibc 2.36; libgcc stays shared, as its unwinder linked in
  # would ask for 2.35.
  case $name in
    vexil-linux-*) opts+=("-DCMAKE_EXE_LINKER_FLAGS=-static-libstdc++ -Wl,--gc-sections") ;;
  esac
  mkdir -p "$out"
  if ! cmake --fresh -S "$src" -B "$dir" -G Ninja "${opts[@]}" >"$dir.log" 2>&1 ||
     ! cmake --build "$dir" -j "$jobs" --target vexil >>"$dir.log" 2>&1; then
    tail -n 40 "$dir.log"
    echo "   $name: FAILED to build (log: $dir.log)"
    bad=$((bad + 1))
    return 1
  fi
  local prog="$dir/vexil"
  [ -f "$prog.exe" ] && prog="$prog.exe"
  cp "$prog" "$dist/$name"
}

# The versions of glibc the program's symbols ask for, newest last.
glibc_versions() {
  readelf --dyn-syms -W "$1" | grep -o '@GLIBC_[0-9.]*' | sed 's/@GLIBC_//' | sort -uV
}

check_one() {  # check_one NAME TYPE
  local name=$1 type=$2 prog="$dist/$1" desc problem= needed newest
  if [ ! -f "$prog" ]; then
    problem="missing"
  else
    desc=$(file -b "$prog")
    if ! grep -Eq "$type" <<<"$desc"; then
      problem="not a $type program: $desc"
    elif grep -q "not stripped" <<<"$desc" || ! grep -Eq ", stripped|stripped to external PDB" <<<"$desc"; then
      problem="not stripped: $desc"
    elif [ "$name" = vexil-linux-x86_64 ] && [ "$(uname -m)" = x86_64 ] &&
         ! timeout 10 "$prog" -? </dev/null >/dev/null 2>&1; then
      problem="does not start (its usage screen did not end with 0)"
    elif [[ $name == vexil-linux-* ]]; then
      needed=$(readelf -d -W "$prog" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' |
               grep -Ev "$glibc_libs" | paste -sd ' ')
      newest=$(glibc_versions "$prog" | tail -n 1)
      if [ -n "$needed" ]; then
        problem="needs more than glibc and libgcc_s: $needed"
      elif [ -z "$newest" ] ||
           [ "$(printf '%s\n' "$newest" "$GLIBC_FLOOR" | sort -V | tail -n 1)" != "$GLIBC_FLOOR" ]; then
        problem="asks for glibc ${newest:-(none found)}, newer than $GLIBC_FLOOR"
      fi
    fi
  fi
  if [ -n "$problem" ]; then
    echo "   $name: FAILED: $problem"
    bad=$((bad + 1))
  else
    local needs=
    [[ $name == vexil-linux-* ]] && needs=", needs glibc $(glibc_versions "$prog" | tail -n 1)"
    echo "   $name: ok, $(stat -c %s "$prog") bytes$needs"
  fi
}

for tool in file readelf; do
  command -v $tool >/dev/null 2>&1 || { echo "dist: missing $tool (run: make deps)" >&2; exit 1; }
done
mkdir -p "$dist"
for p in "${programs[@]}"; do
  IFS='|' read -r name toolchain type <<<"$p"
  if [ "${1:-}" != check ]; then
    rm -f "$dist/$name"
    build_one "$name" "$toolchain" || continue
  fi
  check_one "$name" "$type"
done
exit $((bad > 0))
