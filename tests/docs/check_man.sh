#!/bin/sh
# Every man page given must format without a single warning, both through
# groff with all warnings on and through man(1) as a reader would see it.
status=0
for page in "$@"; do
  out=$(groff -ww -z -man "$page" 2>&1)
  if [ -n "$out" ]; then echo "$page: groff -ww -z -man:"; echo "$out"; status=1; fi
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [ -n "$out" ]; then echo "$page: man -l:"; echo "$out"; status=1; fi
  [ -s "$page" ] || { echo "$page: empty"; status=1; }
done
exit $status
