#!/usr/bin/env bash
# Installs, with apt-get, whatever the builds and tests need and this machine lacks.
#   bash cmake/deps.sh          everything: the four builds, their emulators, tests, fuzzing
#   bash cmake/deps.sh native   just enough to build and run the native program
#   bash cmake/deps.sh dist     the four programs' compilers (make dist)
set -euo pipefail

native=(cmake ninja-build g++ make file)
dist=("${native[@]}" g++-aarch64-linux-gnu g++-mingw-w64-x86-64 g++-mingw-w64-i686)
# The sanitizer and fuzz stages run clang-14 by name, with its own runtime: the default clang of
# another image would not match the runtime.
all=("${dist[@]}" libgtest-dev googletest libbenchmark-dev
     qemu-user
     wine wine64 wine32:i386
     clang-14 libclang-rt-14-dev
     python3 python3-pyte python3-pexpect util-linux
     inetutils-telnetd inetutils-telnet tmux)
case ${1:-all} in
  native) want=("${native[@]}") ;;
  dist) want=("${dist[@]}") ;;
  *) want=("${all[@]}") ;;
esac

missing=()
for p in "${want[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
case " ${missing[*]} " in
  *":i386 "*) "${as_root[@]}" dpkg --add-architecture i386 ;;
esac
"${as_root[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
