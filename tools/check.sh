#!/bin/sh
# R CMD build, then R CMD check on the tarball (no manual, no network
# checks), in a temporary directory. Fails on any error, warning or note.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
R CMD build --no-manual "$root" >build.log 2>&1 || { cat build.log; exit 1; }
_R_CHECK_CRAN_INCOMING_REMOTE_=false _R_CHECK_FORCE_SUGGESTS_=false \
  R CMD check --no-manual trovaMet_*.tar.gz >check.log 2>&1 || true
status=$(grep '^Status:' trovaMet.Rcheck/00check.log || echo "Status: check did not finish")
if [ "$status" != "Status: OK" ]; then
  cat check.log
  echo "R CMD check: $status" >&2
  exit 1
fi
echo "R CMD check: $status"
