#!/bin/sh
# Starts a local logon on a scratch copy of the sample wall, so the samples
# in this folder never change. Run from the project's root after building.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
door="${TAVREL_WALL:-$root/build/tavrel-wall}"
scratch="${TAVREL_SCRATCH:-$root/build/sample-wall}"
if [ ! -x "$door" ]; then
  echo "tavrel-wall is not built yet: run ./setup run" >&2
  exit 1
fi
rm -rf "$scratch"
mkdir -p "$scratch"
cp "$root/examples/tavrel.cfg" "$root/examples/wall.dat" "$root/examples/user.log" "$scratch/"
cd "$scratch"
status=0
"$door" tavrel.cfg /L || status=$?
echo "The wall and its log are in $scratch (wall.dat, user.log)."
exit $status
