#!/bin/sh
# Installs what trovaMet needs on a Debian machine, then the package itself.
# As root, R packages come from Debian's r-cran-* packages; otherwise from
# CRAN into the user's library. Safe to run again: it installs only what is
# missing.
set -eu
cd "$(dirname "$0")/.."

apt_updated=no
apt_install() {
  if [ "$apt_updated" = no ]; then
    apt-get update -qq
    apt_updated=yes
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@" >/dev/null
}

is_root() { [ "$(id -u)" = 0 ]; }

if ! command -v Rscript >/dev/null 2>&1 || ! [ -f "$(R RHOME 2>/dev/null)/include/R.h" -o -f /usr/share/R/include/R.h ]; then
  if is_root; then
    echo "setup: installing R and its headers"
    apt_install r-base-core r-base-dev
  else
    echo "setup: R and its headers are missing; install r-base-dev (as root) first" >&2
    exit 1
  fi
fi

# Packages the library builds on, and those the tests and benchmarks use.
needed="Rcpp RcppArmadillo testthat cluster fpc FNN bench"
missing=$(Rscript -e 'p <- commandArgs(TRUE); cat(p[!vapply(p, requireNamespace, NA, quietly = TRUE)])' $needed)

if [ -n "$missing" ]; then
  echo "setup: installing $missing"
  if is_root; then
    debs=""
    for p in $missing; do
      debs="$debs r-cran-$(echo "$p" | tr '[:upper:]' '[:lower:]')"
    done
    apt_install $debs
  else
    Rscript -e '
      lib <- Sys.getenv("R_LIBS_USER")
      dir.create(lib, recursive = TRUE, showWarnings = FALSE)
      install.packages(commandArgs(TRUE), lib = lib,
                       repos = "https://cloud.r-project.org")' $missing
  fi
fi

echo "setup: installing trovaMet"
log=$(mktemp)
if is_root; then
  lib=$(Rscript -e 'cat(.libPaths()[1])')
else
  lib=$(Rscript -e 'cat(Sys.getenv("R_LIBS_USER"))')
  mkdir -p "$lib"
fi
if ! R CMD INSTALL --preclean --library="$lib" . >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  exit 1
fi
rm -f "$log" src/*.o src/*.so
echo "setup: done"
