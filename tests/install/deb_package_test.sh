#!/usr/bin/env bash
# Makes the .deb of the build tree in $1, checks its control data and menu entries, unpacks it
# into a scratch root with dpkg -x and runs the checks of the program in $2 against that root.
set -euo pipefail
build=$1
checks=$2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

if ! (cd "$build" && cpack -G DEB --config CPackConfig.cmake -B "$scratch/out") >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  echo "deb: cpack failed" >&2
  exit 1
fi
debs=("$scratch"/out/kavelo_*.deb)
if [ "${#debs[@]}" -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "deb: expected one package, found: ${debs[*]}" >&2
  exit 1
fi
deb=${debs[0]}
echo "deb: $(basename "$deb")"

# The control data: the package's name, and dependencies on the Qt libraries it links.
dpkg-deb --field "$deb" Package Version Architecture Depends
[ "$(dpkg-deb --field "$deb" Package)" = kavelo ]
for lib in libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6dbus6 qt6-qpa-plugins; do
  if ! dpkg-deb --field "$deb" Depends | grep -q "$lib"; then
    echo "deb: Depends lacks $lib" >&2
    exit 1
  fi
done

dpkg -x "$deb" "$scratch/root"
desktop-file-validate "$scratch"/root/usr/share/applications/*.desktop

KAVELO_INSTALL_ROOT="$scratch/root" "$checks"
