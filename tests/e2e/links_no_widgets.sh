#!/bin/sh
# Passes when the program's shared libraries include Qt's core but not its widgets.
set -eu
libraries=$(ldd "$1")
if ! printf '%s\n' "$libraries" | grep -q 'libQt6Core'; then
    echo "ldd lists no libQt6Core for $1:"
    printf '%s\n' "$libraries"
    exit 1
fi
if printf '%s\n' "$libraries" | grep 'libQt6Widgets'; then
    echo "$1 links Qt's widget library"
    exit 1
fi
echo "no widget library in $1"
