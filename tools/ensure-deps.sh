#!/usr/bin/env bash
# Installs the Debian packages a make target needs, when they are missing.
# Usage: tools/ensure-deps.sh GROUP...   (groups: build, i686, demo, mono, all)
set -euo pipefail

packages_for() {
  case "$1" in
    build) echo "cmake make g++ libgtest-dev locales" ;;
    i686)  echo "g++-multilib" ;;
    demo)  echo "cmake make g++ pkg-config libsndfile1-dev" ;;
    mono)  echo "mono-mcs mono-runtime libmono-system-core4.0-cil" ;;
    all)   for g in build i686 demo mono; do packages_for "$g"; done ;;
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
