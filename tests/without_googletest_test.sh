#!/bin/sh
# Configures the project as on a machine without GoogleTest: the tests that do not need it are
# still there. Usage: without_googletest_test.sh SOURCE_DIR
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake -S "$1" -B "$work" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DBRELKOM_GOOGLETEST_SOURCE="$work/none" -DBRELKOM_BENCHMARKS=OFF > "$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }
ctest --test-dir "$work" -N > "$work/tests.txt"
cat "$work/tests.txt"
for test in castool_loads_the_example programs_run_on_an_emulated_mo5 \
  man_page_lists_every_message install_and_package; do
  grep -q ": $test\$" "$work/tests.txt" || { echo "missing: $test"; exit 1; }
done
if grep -q 'Test #.*: [A-Z][A-Za-z]*Test\.' "$work/tests.txt"; then
  echo "a GoogleTest test without GoogleTest"
  exit 1
fi
