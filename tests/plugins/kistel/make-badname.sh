#!/bin/sh
# A SAR archive of one member whose name is not code page 932 text (a lead byte before ".txt").
#   make-badname.sh OUT.sar
set -e
printf '\000\001\000\000\000\024\202.txt\000\000\000\000\000\000\000\000\004DATA' > "$1"
