#!/usr/bin/env bash
# Installs the Debian packages a make target needs, when they are missing.
# Usage: tools/ensure-deps.sh GROUP...   (groups: build, i686, demo, rtsan, fuzz, all)
# ThreadSanitizer and LeakSanitizer come with g++ (libtsan2, liblsan0).
set -euo pipefail

packages_for() {
  case "$1" in
    build) echo "cmake make g++ libgtest-dev locales" ;;
    i686)  echo "g++-multilib" ;;
    demo)  echo "cmake make g++ pkg-config libsndfile1-dev" ;;
    # RealtimeSanitizer (-fsanitize=realtime) needs clang 20 or later and its runtime.
    rtsan) echo "clang-22 libclang-rt-22-dev" ;;
    # libFuzzer and the sanitizer runtimes of clang 14; llvm-14 symbolizes reports.
    fuzz)  echo "clang-14 libclang-rt-14-dev llvm-14" ;;
    all)   for g in build i686 demo rtsan fuzz; do packages_for "$g"; done ;;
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
  apt_get=(apt-get)
elif command -v sudo >/dev/null 2>&1; then
  apt_get=(sudo apt-get)
else
  echo "missing packages: ${missing[*]} (install them as root: apt-get install ${missing[*]})" >&2
  exit 1
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${apt_get[@]}" update -qq
"${apt_get[@]}" install -y -qq --no-install-recommends "${missing[@]}"
