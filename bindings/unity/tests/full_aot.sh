#!/usr/bin/env bash
# Compiles a program and every assembly it loads, the framework's included,
# to full ahead-of-time images in AOT_DIR, for `mono --full-aot` with
# MONO_PATH=AOT_DIR. The system's assemblies are copied there rather than
# compiled where they are installed, and each is compiled again only when
# the installed file changes: the framework takes half a minute of processor
# time, the program a fraction of a second.
#
#   full_aot.sh MONO ASSEMBLY_CLOSURE_EXE PROGRAM AOT_DIR STAMP
set -euo pipefail
mono=$1 closure=$2 program=$3 aot=$4 stamp=$5

mkdir -p "$aot"
assemblies=$("$mono" "$closure" "$program")
stale=()
while IFS= read -r source; do
  copy=$aot/${source##*/}
  if cmp -s "$source" "$copy" && [ -f "$copy.so" ] &&
     { [ ! -f "$source.mdb" ] || cmp -s "$source.mdb" "$copy.mdb"; }; then
    continue
  fi
  # An image left from another version of the assembly would be refused
  # at run time; it goes before its assembly is replaced.
  rm -f "$copy.so"
  cp "$source" "$copy"
  # The symbol file gives failures their source lines, and the image is
  # made with it.
  if [ -f "$source.mdb" ]; then cp "$source.mdb" "$copy.mdb"; fi
  stale+=("$copy")
done <<< "$assemblies"
if [ ${#stale[@]} -gt 0 ]; then
  # Largest first, a few at a time: four of the framework's assemblies take
  # nearly all the time, so more at once would gain nothing.
  jobs=$(nproc)
  [ "$jobs" -le 4 ] || jobs=4
  export MONO=$mono
  ls -S "${stale[@]}" | xargs -d '\n' -n 1 -P "$jobs" bash -c '
    echo "Compiling ${1##*/} ahead of time"
    # The compiler names its temporary files the same each time.
    temp=$0/tmp/${1##*/}
    mkdir -p "$temp"
    if ! MONO_PATH=$0 "$MONO" --debug --aot=full,temp-path="$temp" "$1" > "$1.log" 2>&1 ||
       [ ! -f "$1.so" ]; then
      echo "mono --aot=full ${1##*/} failed:" >&2
      cat "$1.log" >&2
      exit 1
    fi' "$aot"
fi
touch "$stamp"
