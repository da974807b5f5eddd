#!/bin/sh
# strip as Debian's packaging tools do it: besides the symbols, the compiler's notes (.comment,
# .note), which nothing at run time reads. scripts/package.sh makes it the build's strip.
exec strip --remove-section=.comment --remove-section=.note "$@"
