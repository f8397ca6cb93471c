#!/usr/bin/env bash
# binfmt.sh UID:GID CONF... -- COMMAND...: COMMAND, as the user UID of group
# GID, in a user namespace of its own that maps every user and group ID
# onto itself, and a mount namespace in which binfmt_misc is mounted
# afresh: there, and there alone, the handlers of the binfmt.d files CONF
# (qemu-user's) are registered; the machine's own handlers are left as
# they are. It needs root, and a kernel that gives each user namespace a
# binfmt_misc of its own (Linux 6.7 and later).
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: binfmt.sh UID:GID CONF... -- COMMAND..." >&2; exit 2; }
user=$1
shift
confs=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do confs+=("$1"); shift; done
[ $# -gt 1 ] || { echo "usage: binfmt.sh UID:GID CONF... -- COMMAND..." >&2; exit 2; }
shift
for conf in "${confs[@]}"; do
  [ -s "$conf" ] || { echo "binfmt.sh: no handler in $conf" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkfifo "$work/go"
# The child waits on the pipe until its ID maps are written: a full map
# needs the parent's root, as newuidmap gives none.
# shellcheck disable=SC2016  # the child's own variables
unshare --user --mount bash -c '
  set -eu
  read -r _ <"$1"
  uid=${2%:*} gid=${2#*:} n=$3
  shift 3
  mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  while [ "$n" -gt 0 ]; do
    cat "$1" >/proc/sys/fs/binfmt_misc/register
    shift
    n=$((n - 1))
  done
  [ "$uid" -eq 0 ] || exec setpriv --reuid="$uid" --regid="$gid" --init-groups "$@"
  exec "$@"' binfmt "$work/go" "$user" "${#confs[@]}" "${confs[@]}" "$@" &
child=$!
own=$(readlink /proc/self/ns/user)
while kill -0 "$child" 2>/dev/null; do
  ns=$(readlink "/proc/$child/ns/user") || break
  [ "$ns" = "$own" ] || break
  sleep 0.05
done
echo '0 0 4294967295' >"/proc/$child/uid_map"
echo '0 0 4294967295' >"/proc/$child/gid_map"
echo go >"$work/go"
status=0
wait "$child" || status=$?
exit "$status"
