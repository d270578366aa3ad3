#!/bin/sh
# What a BBS runs for every node: one configuration serves them all, since
# its line 2 is ${NODE_DIR}, which this wrapper sets to the directory the BBS
# wrote the node's drop file in. The BBS starts it as
#   tavrel-door.sh DROP_DIRECTORY
# (the page in /usr/share/doc/tavrel-wall/bbs/ for your package says with
# which code it passes that directory, and which TAVREL_COM1 to set).
cd /srv/wall || exit 1
NODE_DIR="$1" exec tavrel-wall gap.cfg
