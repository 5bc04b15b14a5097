#!/usr/bin/env bash
# Makes the .deb of the build tree in $1, checks its control data, runs Debian's package checker
# on it, unpacks it into a scratch root with dpkg -x, checks its menu entries, software-centre
# metadata and the release version $3 in each place it is named, and runs the checks of the
# program in $2 against that root.
set -euo pipefail
build=$1
checks=$2
version=$3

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

# Debian's package checker: no errors and no warnings.
if ! lintian --fail-on error,warning --info "$deb"; then
  echo "deb: lintian finds faults" >&2
  exit 1
fi

dpkg -x "$deb" "$scratch/root"
desktop-file-validate "$scratch"/root/usr/share/applications/*.desktop
metainfo=("$scratch"/root/usr/share/metainfo/*.metainfo.xml)
if [ "${#metainfo[@]}" -ne 2 ] || [ ! -f "${metainfo[0]}" ]; then
  echo "deb: expected two metainfo files, found: ${metainfo[*]}" >&2
  exit 1
fi
appstreamcli validate --no-net "${metainfo[@]}"
# The tree as a software centre reads it: the launchable menu entries are there.
appstreamcli validate-tree --no-net "$scratch/root"

# The release version, named in the package, the changelog's latest entry and the metainfo.
named=("package $(dpkg-deb --field "$deb" Version)")
gzip -dc "$scratch/root/usr/share/doc/kavelo/changelog.gz" >"$scratch/changelog"
named+=("changelog $(dpkg-parsechangelog -l "$scratch/changelog" -S Version)")
for file in "${metainfo[@]}"; do
  named+=("$(basename "$file") $(grep -o -m1 '<release version="[^"]*"' "$file" | cut -d'"' -f2)")
done
for entry in "${named[@]}"; do
  if [ "${entry##* }" != "$version" ]; then
    echo "deb: expected version $version, found: $entry" >&2
    exit 1
  fi
done

KAVELO_INSTALL_ROOT="$scratch/root" "$checks"
