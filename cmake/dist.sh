#!/usr/bin/env bash
# The four programs as a sysop installs them: built in Release, stripped, into dist/, each named
# for its platform. Then each is checked: its file type, stripped, and that the Linux x86-64 one
# starts (its usage screen ends with 0). The Linux programs carry their C++ runtime, so all they
# ask of the machine is glibc and the libgcc_s that comes with it: each is checked to need no
# other shared library and no glibc newer than GLIBC_FLOOR, the version the README gives.
#
#   bash cmake/dist.sh          build and check
#   bash cmake/dist.sh check    check what dist/ holds
#   bash cmake/dist.sh options PLATFORM
#                               the cmake options a tree is configured with to build PLATFORM's
#                               program as shipped (native aarch64 win64 win32), one a line
#   BUILD_ROOT=build            where the build trees go
#   DIST_DIR=dist               where the programs go
#   DIST_TREES="native win64"   take those platforms' programs from BUILD_ROOT/<platform>, trees
#                               configured with the options above and built (make test's); the
#                               others are built in trees of their own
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

# platform, name, what `file` says of it
programs=(
  "native|vexil-linux-x86_64|ELF 64-bit.*x86-64"
  "aarch64|vexil-linux-aarch64|ELF 64-bit.*ARM aarch64"
  "win64|vexil-win64.exe|PE32\+ executable.*x86-64"
  "win32|vexil-win32.exe|PE32 executable.*Intel 80386"
)

bad=0

# options PLATFORM: the cmake options of a tree that builds PLATFORM's program as shipped.
options() {
  local toolchain=
  case $1 in
    native) ;;
    aarch64) toolchain=aarch64-linux ;;
    win64) toolchain=mingw-win64 ;;
    win32) toolchain=mingw-win32 ;;
    *) echo "dist: unknown platform $1" >&2; return 1 ;;
  esac
  echo "-DCMAKE_BUILD_TYPE=Release"
  [ -n "$toolchain" ] && echo "-DCMAKE_TOOLCHAIN_FILE=$src/cmake/toolchains/$toolchain.cmake"
  # The C++ runtime linked in: the build machine's libstdc++ may be newer than a BBS's (the
  # Windows toolchains link it in for every build). Its unused parts are dropped, or its
  # random_device would ask for glibc 2.36; libgcc stays shared, as its unwinder linked in
  # would ask for 2.35.
  case $1 in
    native|aarch64) echo "-DVEXIL_PROGRAM_LINK_OPTIONS=-static-libstdc++;-Wl,--gc-sections" ;;
  esac
}

build_one() {  # build_one PLATFORM NAME: the program from its tree, stripped, into dist/
  local platform=$1 name=$2 dir
  if [[ " ${DIST_TREES:-} " == *" $platform "* ]]; then
    dir="$out/$platform"
  else
    dir="$out/dist-${name%.exe}"
    local opts
    mapfile -t opts < <(options "$platform")
    mkdir -p "$out"
    if ! cmake --fresh -S "$src" -B "$dir" -G Ninja "${opts[@]}" -DVEXIL_TESTS=OFF \
           -DVEXIL_BENCH=OFF >"$dir.log" 2>&1 ||
       ! cmake --build "$dir" -j "$jobs" --target vexil >>"$dir.log" 2>&1; then
      tail -n 40 "$dir.log"
      echo "   $name: FAILED to build (log: $dir.log)"
      bad=$((bad + 1))
      return 1
    fi
  fi
  local prog="$dir/vexil" strip
  [ -f "$prog.exe" ] && prog="$prog.exe"
  # The strip of the tree's own toolchain.
  strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$dir/CMakeCache.txt" 2>/dev/null)
  if [ ! -f "$prog" ] || [ -z "$strip" ] || ! "$strip" --strip-all -o "$dist/$name" "$prog"; then
    echo "   $name: FAILED: no program to strip in $dir"
    bad=$((bad + 1))
    return 1
  fi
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

if [ "${1:-}" = options ]; then
  options "${2:?usage: dist.sh options PLATFORM}"
  exit
fi
for tool in file readelf; do
  command -v $tool >/dev/null 2>&1 || { echo "dist: missing $tool (run: make deps)" >&2; exit 1; }
done
mkdir -p "$dist"
for p in "${programs[@]}"; do
  IFS='|' read -r platform name type <<<"$p"
  if [ "${1:-}" != check ]; then
    rm -f "$dist/$name"
    build_one "$platform" "$name" || continue
  fi
  check_one "$name" "$type"
done
exit $((bad > 0))
