#!/bin/sh
# Installs into a temporary prefix, then makes the Debian package in a build tree of its own
# (refused without a maintainer, then made with one) and checks it as Debian does (lintian, where
# it is installed); converts the example with each installed binary and compares the images with
# the build's own.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR VERSION.
set -eu
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
version=$3
for tool in groff gzip cpack dpkg-deb dpkg-shlibdeps file mandb apropos lintian; do
  command -v "$tool" > /dev/null ||
    { echo "$tool not installed (packages groff-base dpkg-dev file man-db lintian)"; exit 1; }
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
# fails unless the file $1 exists
present() { [ -f "$1" ] || { echo "not there: $1"; exit 1; }; }

convert "$build/brelkom" "$work/built"

cmake --install "$build" --prefix "$work/prefix" > /dev/null
for file in bin/brelkom share/man/man1/brelkom.1.gz share/doc/brelkom/README.md \
  share/doc/brelkom/docs/tests.md share/doc/brelkom/copyright; do
  present "$work/prefix/$file"
done
convert "$work/prefix/bin/brelkom" "$work/installed"
cmp "$work/built/BONJOUR.K5" "$work/installed/BONJOUR.K5"
warnings=$(gzip -dc "$work/prefix/share/man/man1/brelkom.1.gz" | groff -man -t -ww -z 2>&1)
[ -z "$warnings" ] || { echo "$warnings"; exit 1; }
# apropos finds the page by each of its jobs, from its NAME line
mandb -q -u "$work/prefix/share/man"
for word in nanoréseau cassette wav recordings BASIC; do
  MANPATH="$work/prefix/share/man" apropos "$word" | grep -q '^brelkom (1)' ||
    { echo "apropos $word does not find brelkom"; exit 1; }
done

# the package, from a tree of its own: without a maintainer, cpack refuses and says why
package=$work/package
cmake -S "$source" -B "$package" -DBUILD_TESTING=OFF -DBRELKOM_BENCHMARKS=OFF \
  > "$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
if (cd "$package" && cpack -G DEB > "$work/refused.log" 2>&1); then
  echo "cpack made a Debian package without a maintainer"
  exit 1
fi
grep -q 'BRELKOM_MAINTAINER' "$work/refused.log" || { cat "$work/refused.log"; exit 1; }
maintainer='brelkom test <test@brelkom.example>'
cmake "$package" -DBRELKOM_MAINTAINER="$maintainer" > "$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }
cmake --build "$package" --target brelkom --parallel 2 > "$work/build.log" 2>&1 ||
  { cat "$work/build.log"; exit 1; }
(cd "$package" && cpack -G DEB > "$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$package"/brelkom_"$version"_*.deb)
dpkg-deb -f "$deb" Package Version Maintainer Depends Description
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ]
[ "$(dpkg-deb -f "$deb" Maintainer)" = "$maintainer" ]
dpkg-deb -f "$deb" Depends | grep -q libc6
# the description names every job
for job in nanoreseau --cassette --list --wav --decode --listing --tokenize; do
  dpkg-deb -f "$deb" Description | grep -q -e "$job" || { echo "no $job in the description"; exit 1; }
done
dpkg-deb -x "$deb" "$work/unpacked"
for file in usr/share/man/man1/brelkom.1.gz usr/share/doc/brelkom/copyright \
  usr/share/doc/brelkom/changelog.gz; do
  present "$work/unpacked/$file"
done
file "$work/unpacked/usr/bin/brelkom" | grep -q ', stripped' || { echo "not stripped"; exit 1; }
gzip -dc "$work/unpacked/usr/share/doc/brelkom/changelog.gz" | grep -q "^ -- $maintainer  "
convert "$work/unpacked/usr/bin/brelkom" "$work/packaged"
cmp "$work/built/BONJOUR.K5" "$work/packaged/BONJOUR.K5"
# (lintian warns that it runs as root, as CI does)
lintian --fail-on error "$deb" 2>&1 | grep -v 'running with root privileges' || true
lintian --fail-on error "$deb" > /dev/null 2>&1 || { echo "lintian reports errors"; exit 1; }
