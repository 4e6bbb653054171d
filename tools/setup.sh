#!/bin/sh
# Installs what trovaMet needs on a Debian machine, then the package itself.
# As root: Debian's packages, then from CRAN (into the site library) the R
# packages Debian lacks. Otherwise: every R package from CRAN into the
# user's library; Debian-only tools are reported, not installed. Only what
# is missing is installed (trovaMet too, when its source has not changed),
# so running it again takes seconds. The package is built in a temporary
# directory: the working tree is left as it is.
set -eu
# Compile with two jobs unless told otherwise.
export MAKEFLAGS="${MAKEFLAGS:--j2}"
root=$(cd "$(dirname "$0")/.." && pwd)

# To build the package, test it against its peers, benchmark it and render
# its documentation. Debian has these as r-cran-<name in lower case>.
r_debian="Rcpp RcppArmadillo testthat cluster fpc FNN bench roxygen2 future
  future.apply progressr parallelly mclust factoextra knitr rmarkdown RANN"
# Peers that Debian does not package: clusterCrit and clValid for the
# tests, nabor and Rfast for the benchmarks.
r_cran="clusterCrit clValid nabor Rfast"
# pandoc renders the README, python3-sklearn (for /usr/bin/python3) is a
# peer, clang-format checks the C++ layout.
tools_debian="pandoc python3-sklearn clang-format"

is_root() { [ "$(id -u)" = 0 ]; }

apt_updated=no
apt_install() {
  if [ "$apt_updated" = no ]; then
    apt-get update -qq
    apt_updated=yes
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@" >/dev/null
}

# The Debian packages among the arguments that are not installed.
debs_missing() {
  for p in "$@"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q ' installed$' ||
      printf ' %s' "$p"
  done
}

# The R packages among the arguments that no library on the path holds.
r_missing() {
  Rscript -e 'p <- commandArgs(TRUE)
    cat(p[!nzchar(vapply(p, function(q) system.file(package = q), ""))])' "$@"
}

if ! command -v Rscript >/dev/null 2>&1 ||
   ! { [ -f "$(R RHOME 2>/dev/null)/include/R.h" ] || [ -f /usr/share/R/include/R.h ]; }; then
  if is_root; then
    echo "setup: installing R and its headers"
    apt_install r-base-core r-base-dev
  else
    echo "setup: R and its headers are missing; install r-base-dev (as root) first" >&2
    exit 1
  fi
fi

if is_root; then
  debs=$(debs_missing $(for p in $r_debian; do
    printf 'r-cran-%s ' "$(echo "$p" | tr '[:upper:]' '[:lower:]')"
  done) $tools_debian)
  if [ -n "$debs" ]; then
    echo "setup: installing (Debian)$debs"
    apt_install $debs
  fi
  lib=$(Rscript -e 'cat(.libPaths()[1])')
  cran=$(r_missing $r_cran)
else
  lib=$(Rscript -e 'cat(path.expand(Sys.getenv("R_LIBS_USER")))')
  mkdir -p "$lib"
  cran=$(r_missing $r_debian $r_cran)
  skipped=$(debs_missing $tools_debian)
  [ -z "$skipped" ] ||
    echo "setup: not root, so not installing the Debian packages$skipped"
fi

if [ -n "$cran" ]; then
  echo "setup: installing (CRAN) $cran"
  Rscript -e 'args <- commandArgs(TRUE)
    install.packages(args[-1], lib = args[1], repos = "https://cloud.r-project.org")
    gone <- args[-1][!vapply(args[-1], requireNamespace, NA, quietly = TRUE)]
    if (length(gone)) stop("could not install ", paste(gone, collapse = ", "))' \
    "$lib" $cran
fi

# R CMD build copies and cleans the source in its own directory. The
# installed copy keeps a fingerprint of the tarball's files (less the date
# of packaging) and of R and the headers it was built with; the same
# fingerprint means nothing to do.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && R CMD build --no-build-vignettes --no-manual "$root") >"$work/log" 2>&1 ||
  { cat "$work/log" >&2; exit 1; }
tarball=$(echo "$work"/trovaMet_*.tar.gz)
mkdir "$work/files"
tar -xzf "$tarball" -C "$work/files"
fingerprint=$({
  cd "$work/files/trovaMet"
  find . -type f ! -path ./DESCRIPTION -exec md5sum {} + | LC_ALL=C sort
  grep -v '^Packaged: ' DESCRIPTION
  Rscript -e 'cat(R.version.string, format(packageVersion("Rcpp")),
                  format(packageVersion("RcppArmadillo")))'
} | md5sum | cut -d ' ' -f 1)
stamp="$lib/trovaMet/.setup-fingerprint"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$fingerprint" ]; then
  echo "setup: trovaMet is installed from this source already"
else
  echo "setup: installing trovaMet"
  R CMD INSTALL --library="$lib" "$tarball" >"$work/log" 2>&1 ||
    { cat "$work/log" >&2; exit 1; }
  echo "$fingerprint" >"$stamp"
fi
echo "setup: done"
