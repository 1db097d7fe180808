#!/usr/bin/env bash
# tools/ensure-deps.sh against a stand-in apt-get that finds the package
# lock held: it waits and installs once the lock is free, and gives up with
# apt-get's failure when the lock stays held past the wait.
#   ensure_deps_test.sh ENSURE_DEPS
set -uo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "check failed: $1" >&2; failures=$((failures + 1)); }

# No package installed, running as root; apt-get fails while the counter
# file holds a number above 0, counting down.
mkdir "$work/bin"
printf '#!/bin/sh\nexit 1\n' > "$work/bin/dpkg-query"
printf '#!/bin/sh\necho 0\n' > "$work/bin/id"
cat > "$work/bin/apt-get" <<EOS
#!/bin/sh
echo "apt-get \$*" >> "$work/calls"
held=\$(cat "$work/held")
if [ "\$held" -gt 0 ]; then
  echo \$((held - 1)) > "$work/held"
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2
  exit 100
fi
EOS
chmod +x "$work/bin/"*
run() { PATH=$work/bin:$PATH ORVIK_APT_LOCK_WAIT=$1 "$script" format > "$work/out" 2>&1; }

echo 1 > "$work/held"
: > "$work/calls"
run 30 || fail "installed once the lock was free: $(cat "$work/out")"
grep -q "waiting up to 30 s" "$work/out" || fail "said it waits: $(cat "$work/out")"
[ "$(grep -c ' install ' "$work/calls")" -eq 1 ] || fail "installed once: $(cat "$work/calls")"
grep -q 'DPkg::Lock::Timeout=30' "$work/calls" || fail "apt-get waits for the dpkg lock too"

echo 1000 > "$work/held"
run 1 && fail "gave up on a lock held past the wait"
grep -q "Could not get lock" "$work/out" || fail "apt-get's reason shown: $(cat "$work/out")"

[ $failures -eq 0 ] && echo "ensure-deps checks passed"
exit $((failures > 0))
