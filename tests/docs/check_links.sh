#!/bin/sh
# Every relative link of every Markdown file under ROOT (ROOT/build
# aside) names a file or folder that exists; links out of the tree
# (http:, https:, mailto:) and links within a page (#...) are not followed.
# A link outside code spans and fenced blocks counts: [text](target).
#   check_links.sh ROOT [PENDING...]
# PENDING names files, relative to ROOT, that may be linked before they are
# written; each is reported while it is missing, and fails nothing.
set -u
root=$1
shift
status=0
list=$(mktemp)
trap 'rm -f "$list"' EXIT
find "$root" -path "$root/build" -prune -o -path "$root/.git" -prune -o -name '*.md' -type f -print | sort > "$list"
[ -s "$list" ] || { echo "no Markdown files under $root"; exit 1; }
while IFS= read -r page; do
  dir=$(dirname "$page")
  # Fenced blocks and code spans are dropped; each link target on a line
  # of its own.
  awk '/^[ \t]*```/ { fenced = !fenced; next } !fenced { gsub(/`[^`]*`/, ""); print }' "$page" |
    grep -o '\]([^)]*)' | sed -e 's/^](//' -e 's/)$//' -e 's/[ \t].*$//' |
    while IFS= read -r target; do
      case "$target" in
        http:* | https:* | mailto:* | '#'* | '') continue ;;
      esac
      path=${target%%#*}
      [ -e "$dir/$path" ] && continue
      relative=${page#"$root"/}
      resolved=$(cd "$dir" 2>/dev/null && pwd)/$path
      pending=""
      for p in "$@"; do
        [ "$(cd "$root" && pwd)/$p" = "$resolved" ] && pending=yes
      done
      if [ -n "$pending" ]; then
        echo "pending: $relative links to $target, not written yet"
      else
        echo "BROKEN: $relative links to $target"
        echo broken >> "$list.broken"
      fi
    done
done < "$list"
if [ -s "$list.broken" ]; then
  rm -f "$list.broken"
  exit 1
fi
rm -f "$list.broken"
echo "every relative link of $(wc -l < "$list") Markdown files resolves"
