#!/bin/sh
# The C++ format check, then R CMD build and R CMD check on the tarball (no
# manual, no network checks), in a temporary directory. Fails on any
# difference in format, or any error, warning or note. Run it after
# tools/setup.sh dev, which installs clang-format and every suggested
# package (a missing one is a note).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
# The C++ sources must be as .clang-format writes them.
if command -v clang-format >/dev/null 2>&1; then
  (cd "$root" && clang-format --dry-run --Werror src/*.cpp src/*.h) ||
    { echo "clang-format: src/ differs from .clang-format (run clang-format -i src/*.cpp src/*.h)" >&2; exit 1; }
  echo "clang-format: src/ is formatted"
else
  echo "clang-format is not installed: skipping the format check"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
R CMD build --no-manual "$root" >build.log 2>&1 || { cat build.log; exit 1; }
# The shared library is installed without its debug information, as binary
# packages ship it: R's -g otherwise puts megabytes of it (the code is a few
# hundred KB) over the installed-size limit. The symbols stay, for the
# check of the compiled code.
R_STRIP_SHARED_LIB="strip --strip-debug" \
  _R_CHECK_CRAN_INCOMING_REMOTE_=false _R_CHECK_FORCE_SUGGESTS_=false \
  R CMD check --no-manual --install-args=--strip trovaMet_*.tar.gz >check.log 2>&1 || true
status=$(grep '^Status:' trovaMet.Rcheck/00check.log || echo "Status: check did not finish")
if [ "$status" != "Status: OK" ]; then
  cat check.log
  echo "R CMD check: $status" >&2
  exit 1
fi
echo "R CMD check: $status"
