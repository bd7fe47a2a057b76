#!/bin/sh
# Installs into a temporary prefix and builds the Debian package, then converts the example with
# both installed binaries and compares their images with the build's own.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR VERSION. Exit 77 (skipped) without the packaging tools.
set -eu
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
version=$3
for tool in groff cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" > /dev/null || { echo "$tool not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# converts the example with brelkom $1 in directory $2 and checks the session
convert() {
  mkdir -p "$2"
  cp "$source/examples/bonjour.bas" "$2/"
  (cd "$2" && "$1" bonjour.bas > session.txt)
  grep -qx 'creation de BONJOUR.K5' "$2/session.txt"
}

convert "$build/brelkom" "$work/built"

cmake --install "$build" --prefix "$work/prefix" > /dev/null
for file in bin/brelkom share/man/man1/brelkom.1 share/doc/brelkom/README.md; do
  [ -f "$work/prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
convert "$work/prefix/bin/brelkom" "$work/installed"
cmp "$work/built/BONJOUR.K5" "$work/installed/BONJOUR.K5"
warnings=$(groff -man -t -ww -z "$work/prefix/share/man/man1/brelkom.1" 2>&1)
[ -z "$warnings" ] || { echo "$warnings"; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/package" > "$work/cpack.log") || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/package/brelkom_"$version"_*.deb)
dpkg-deb -f "$deb" Package Version Maintainer Depends Description
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ]
dpkg-deb -f "$deb" Depends | grep -q libc6
dpkg-deb -x "$deb" "$work/unpacked"
[ -f "$work/unpacked/usr/share/man/man1/brelkom.1" ]
convert "$work/unpacked/usr/bin/brelkom" "$work/packaged"
cmp "$work/built/BONJOUR.K5" "$work/packaged/BONJOUR.K5"
