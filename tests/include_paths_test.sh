#!/bin/sh
# No source of src/ reaches another folder by a path of its own: an include with ".." would find
# a header beside the including file, which the compiler tries before the include roots that keep
# each library to its own folder and its dependencies' (cmake/library.cmake). The control: a
# format's source that includes the driver by "../driver/..." must be found.
# Usage: include_paths_test.sh SOURCE_DIR
set -eu
upward() { grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^">]*/)?\.\./' "$@" || true; }
found=$(upward "$1/src" "$1/web" "$1/fuzz" "$1/bench" "$1/tests")
[ -z "$found" ] || { echo "an include by a path of its own, past the include roots:"; echo "$found"; exit 1; }
control=$(mktemp -d)
trap 'rm -rf "$control"' EXIT
mkdir -p "$control/k5"
printf '#include "../driver/convert_command.hpp"\n' > "$control/k5/probe.cpp"
[ -n "$(upward "$control")" ] || { echo "the control, an include of ../driver/, was not found"; exit 1; }
echo "no include reaches past the include roots"
