#!/usr/bin/env bash
# Installs the Debian packages a make target needs, when they are missing.
# Usage: tools/ensure-deps.sh GROUP...
#   groups: build, i686, mingw, aarch64, demo, mono, rtsan, fuzz, lint, format, all (what
#   CI needs), and for make bench only: bench (Google Benchmark) and bench32
#   (its i386 build, through Debian multiarch: the i386 architecture is
#   added when it is missing). ThreadSanitizer and LeakSanitizer come with
#   g++.
set -euo pipefail

packages_for() {
  case "$1" in
    build) echo "cmake make g++ libgtest-dev locales" ;;
    i686)  echo "g++-multilib" ;;
    # Windows x86-64: the cross compiler and Wine to run the tests.
    mingw) echo "g++-mingw-w64-x86-64-posix wine64" ;;
    # 64-bit ARM: clang-14 over GCC's arm64 cross runtime, and qemu-user.
    # (g++-aarch64-linux-gnu conflicts with g++-multilib.)
    aarch64) echo "clang-14 binutils-aarch64-linux-gnu libc6-dev-arm64-cross libgcc-12-dev-arm64-cross libstdc++-12-dev-arm64-cross qemu-user" ;;
    # libsndfile for the sound files, cairo for the picture of a render.
    demo)  echo "cmake make g++ pkg-config libsndfile1-dev libcairo2-dev" ;;
    # python3-yaml reads the Unity package's .meta files in its layout test;
    # NUnit 2.6 runs the package's own tests.
    mono)  echo "mono-mcs mono-runtime libmono-system-core4.0-cil python3 python3-yaml nunit-console libnunit-cil-dev" ;;
    # RealtimeSanitizer (-fsanitize=realtime) needs clang 20 or later and its runtime.
    rtsan) echo "clang-22 libclang-rt-22-dev" ;;
    # libFuzzer and the sanitizer runtimes of clang 14; llvm-14 symbolizes reports.
    fuzz)  echo "clang-14 libclang-rt-14-dev llvm-14" ;;
    bench) echo "cmake make g++ libbenchmark-dev python3" ;;
    bench32) echo "g++-multilib libbenchmark-dev:i386" ;;
    # make lint configures with clang 14 and runs run-clang-tidy (a Python script).
    lint)  echo "cmake make clang-14 clang-tidy-14 python3" ;;
    format) echo "clang-format git" ;;
    all)   for g in build i686 mingw aarch64 demo mono rtsan fuzz lint format; do packages_for "$g"; done ;;
    *) echo "unknown dependency group: $1" >&2; exit 2 ;;
  esac
}

wanted=()
for group in "$@"; do
  for p in $(packages_for "$group"); do wanted+=("$p"); done
done

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    case " ${missing[*]-} " in *" $p "*) ;; *) missing+=("$p") ;; esac
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "missing packages: ${missing[*]} (install them as root: apt-get install ${missing[*]})" >&2
  exit 1
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Packages of another architecture (name:i386) need it known to dpkg first.
case " ${missing[*]} " in
  *":i386 "*)
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
      "${as_root[@]}" dpkg --add-architecture i386
    fi ;;
esac
# Another installer (a second make, the system's own updater on a freshly
# booted machine) may hold the package lock: wait for it, up to
# ORVIK_APT_LOCK_WAIT seconds (600), rather than fail. apt waits for the
# dpkg lock itself (DPkg::Lock::Timeout); the other locks (the package
# lists') are retried here while apt says one is held.
lock_wait=${ORVIK_APT_LOCK_WAIT:-600}
apt_get() {
  local deadline=$((SECONDS + lock_wait)) said="" log status
  log=$(mktemp)
  while :; do
    status=0
    "${as_root[@]}" apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@" 2>&1 | tee "$log" || status=$?
    status=$((status ? status : PIPESTATUS[0]))
    if [ $status -eq 0 ] || ! grep -q 'Could not get lock' "$log" || [ $SECONDS -ge $deadline ]; then
      rm -f "$log"
      return $status
    fi
    if [ -z "$said" ]; then
      echo "another installer holds the package lock; waiting up to ${lock_wait} s for it" >&2
      said=1
    fi
    sleep 2
  done
}
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
