#!/bin/sh
# Installs what trovaMet needs on a Debian machine, then the package itself
# with its vignette. One line a step; the full output goes to a log, whose
# path and end are shown when a step fails.
#
#   tools/setup.sh         what the package needs to run, pass its tests
#                          and build its vignette
#   tools/setup.sh bench   also the peers that only bench/ uses
#   tools/setup.sh dev     also the maintainer's tools: clang-format,
#                          roxygen2, valgrind, every suggested package (for
#                          tools/check.sh, tools/sanitize.sh)
#
# As root: Debian's r-cran-* packages where Debian has them, the others
# from CRAN into the site library. Otherwise: every R package from CRAN
# into the user's library; Debian-only tools are reported, not installed.
# CRAN means the repositories R is configured with (getOption("repos")),
# or the mirror in TROVAMET_CRAN. Only what is missing is installed
# (trovaMet too, when its source has not changed), so running it again
# takes seconds. The package is built in a temporary directory: the
# working tree is left as it is.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cores=$(nproc 2>/dev/null || echo 2)
export MAKEFLAGS="${MAKEFLAGS:--j$cores}"

# To run: the Imports and LinkingTo of DESCRIPTION. To test: testthat and
# the cheap peers of the tests. To build the vignette: knitr, rmarkdown
# and pandoc.
r_main="Rcpp RcppArmadillo RcppEigen fastcluster future future.apply parallelly
  progressr diptest testthat cluster fpc FNN mclust clusterCrit clValid NbClust
  Matrix dbscan e1071 igraph hopkins pvclust sigclust knitr rmarkdown"
debian_main="pandoc"
# The benchmarks' peers; /usr/bin/time measures their peak memory, and
# python3-sklearn is scikit-learn for /usr/bin/python3.
r_bench="Rfast nabor RANN bench aricode"
debian_bench="python3-sklearn time"
# tools/check.sh wants every suggested package (factoextra, clustree and
# clusterability are the costly ones) and clang-format; roxygen2 writes
# man/ and NAMESPACE; tools/sanitize.sh wants valgrind (the sanitizer
# runtimes come with g++); the tests compare with scikit-learn where they
# find it.
r_dev="roxygen2 factoextra clustree clusterability ggplot2 aricode"
debian_dev="clang-format valgrind python3-sklearn"

r_wanted=$r_main
debian_wanted=$debian_main
bench=""
for what in "$@"; do
  case $what in
    bench) r_wanted="$r_wanted $r_bench"; debian_wanted="$debian_wanted $debian_bench"; bench=1 ;;
    dev) r_wanted="$r_wanted $r_dev"; debian_wanted="$debian_wanted $debian_dev" ;;
    *) echo "usage: tools/setup.sh [bench] [dev]" >&2; exit 2 ;;
  esac
done

log=$(mktemp "${TMPDIR:-/tmp}/trovaMet-setup.XXXXXX")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
started=$(date +%s)

# step LABEL COMMAND...: runs the command with its output in the log, on
# one line of its own.
step() {
  label=$1
  shift
  printf 'setup: %s ... ' "$label"
  t0=$(date +%s)
  if "$@" >>"$log" 2>&1; then
    echo "done ($(($(date +%s) - t0)) s)"
  else
    echo "failed"
    {
      echo "setup: the last lines of the log; all of it is in $log:"
      tail -n 25 "$log"
    } >&2
    exit 1
  fi
}

# "1 package" or "3 packages".
count() {
  n=$(echo $1 | wc -w)
  if [ "$n" = 1 ]; then echo "1 $2"; else echo "$n $2s"; fi
}

is_root() { [ "$(id -u)" = 0 ]; }

apt_update() { apt-get update; }
apt_install() {
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$@"
}

# The Debian packages among the arguments that are not installed.
debs_missing() {
  for p in "$@"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q ' installed$' ||
      printf '%s ' "$p"
  done
}

# Whether Debian has the package (after apt-get update).
debian_has() {
  candidate=$(apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: //p')
  [ -n "$candidate" ] && [ "$candidate" != "(none)" ]
}

debian_name() { printf 'r-cran-%s' "$(echo "$1" | tr '[:upper:]' '[:lower:]')"; }

# The R packages among the arguments that no library on the path holds.
r_missing() {
  Rscript -e 'p <- commandArgs(TRUE)
    cat(p[!nzchar(vapply(p, function(q) system.file(package = q), ""))])' "$@"
}

# The packages that the arguments need to run or build (recursively),
# from CRAN's index, that no library holds and that are not arguments.
cran_needs() {
  Rscript -e 'p <- commandArgs(TRUE)
    mirror <- Sys.getenv("TROVAMET_CRAN")
    if (nzchar(mirror)) options(repos = c(CRAN = mirror))
    db <- utils::available.packages()
    need <- unique(unlist(tools::package_dependencies(p, db,
      which = c("Depends", "Imports", "LinkingTo"), recursive = TRUE)))
    have <- rownames(utils::installed.packages())
    cat(setdiff(need, c(p, have, "R")))' "$@"
}

# Stops unless R has a CRAN repository to install from.
check_repos() {
  Rscript -e 'repos <- getOption("repos")
    mirror <- Sys.getenv("TROVAMET_CRAN")
    if (nzchar(mirror)) repos <- c(CRAN = mirror)
    if (!any(nzchar(repos) & repos != "@CRAN@")) quit(status = 1)' ||
    {
      rm -f "$log"
      echo "setup: R has no CRAN repository set, and these come from CRAN: ${1% }"
      echo "Set a mirror in ~/.Rprofile, e.g. options(repos = c(CRAN = \"<your mirror>\")),"
      echo "or run with TROVAMET_CRAN=<your mirror> tools/setup.sh"
      exit 1
    } >&2
}

# CRAN packages whose source uses C++17 without asking for it. R 4.2
# compiles C++ as C++14 by default, so each of these is built on its own
# with a Makevars that sets C++17 for its compilations only; every other
# package keeps R's configuration.
cxx17_packages="aricode"

# cran_install LIB PACKAGE...: installs from CRAN into LIB.
cran_install() {
  lib=$1
  shift
  plain=""
  cxx17=""
  for p in "$@"; do
    case " $cxx17_packages " in
      *" $p "*) cxx17="$cxx17$p " ;;
      *) plain="$plain$p " ;;
    esac
  done
  # Run as a step's condition, where set -e does not hold: every failure
  # returns at once.
  if [ -n "$plain" ]; then cran_run "$lib" $plain || return 1; fi
  if [ -n "$cxx17" ]; then
    printf 'CXX = $(CXX17) $(CXX17STD)\n' >"$work/Makevars-cxx17"
    R_MAKEVARS_USER="$work/Makevars-cxx17" cran_run "$lib" $cxx17 || return 1
  fi
}

cran_run() {
  Rscript -e 'args <- commandArgs(TRUE)
    mirror <- Sys.getenv("TROVAMET_CRAN")
    if (nzchar(mirror)) options(repos = c(CRAN = mirror))
    pkgs <- args[-(1:2)]
    install.packages(pkgs, lib = args[2], Ncpus = as.integer(args[1]))
    gone <- pkgs[!vapply(pkgs, requireNamespace, NA, quietly = TRUE)]
    if (length(gone)) stop("could not install ", paste(gone, collapse = ", "))' "$cores" "$@"
}

if ! command -v Rscript >/dev/null 2>&1 ||
   ! { [ -f "$(R RHOME 2>/dev/null)/include/R.h" ] || [ -f /usr/share/R/include/R.h ]; }; then
  if is_root; then
    step "installing R and its headers" sh -c \
      'apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y r-base-core r-base-dev'
  else
    echo "setup: R and its headers are missing; install r-base-dev (as root) first" >&2
    exit 1
  fi
fi

# bench and dev share some packages; each is asked for once.
r_wanted=$(printf '%s\n' $r_wanted | awk '!seen[$0]++')
debian_wanted=$(printf '%s\n' $debian_wanted | awk '!seen[$0]++')
r_todo=$(r_missing $r_wanted)
debs=$(debs_missing $debian_wanted)
cran=""
if is_root; then
  lib=$(Rscript -e 'cat(.libPaths()[1])')
  if [ -n "$r_todo$debs" ]; then
    step "updating Debian's package lists" apt_update
    for p in $r_todo; do
      if debian_has "$(debian_name "$p")"; then
        debs="$debs$(debian_name "$p") "
      else
        cran="$cran$p "
      fi
    done
    # What those CRAN packages need comes from Debian where Debian has it:
    # some of it builds from source only with tools a fresh machine may
    # lack (RcppParallel, under Rfast, wants cmake).
    if [ -n "$cran" ]; then
      check_repos "$cran"
      for p in $(cran_needs $cran); do
        if debian_has "$(debian_name "$p")"; then
          debs="$debs$(debian_name "$p") "
        fi
      done
    fi
  fi
else
  lib=$(Rscript -e 'cat(path.expand(Sys.getenv("R_LIBS_USER")))')
  mkdir -p "$lib"
  cran=$r_todo
  [ -z "$debs" ] ||
    echo "setup: not root, so not installing the Debian packages $debs"
  debs=""
fi
# Before anything is installed, so that a missing mirror costs nothing.
[ -z "$cran" ] || check_repos "$cran"
[ -z "$debs" ] || step "installing $(count "$debs" "Debian package")" apt_install $debs
[ -z "$cran" ] || step "installing $(count "$cran" "CRAN package") (${cran% })" cran_install "$lib" $cran

# bench/neighbours.R runs scikit-learn on a threaded OpenBLAS, Debian's
# libopenblas0-pthread unpacked into bench/.cache/ (not installed: the
# machine's BLAS stays as it is).
openblas_unpack() {
  mkdir -p "$root/bench/.cache"
  (cd "$work" && apt-get download libopenblas0-pthread &&
    dpkg -x libopenblas0-pthread_*.deb "$root/bench/.cache/openblas")
}
if [ -n "$bench" ] && [ ! -d "$root/bench/.cache/openblas" ]; then
  step "unpacking a threaded OpenBLAS for the benchmarks" openblas_unpack
fi

# R CMD build copies and cleans the source in its own directory. The
# installed copy keeps a fingerprint of the tarball's files (less the date
# of packaging) and of R and the headers it was built with; the same
# fingerprint means nothing to do. The fingerprint comes from a build
# without the vignette, which compiles nothing; its last line tells it from
# those of installs made without the vignette.
build() {
  dir=$1
  shift
  (cd "$work/$dir" && R CMD build --no-manual "$@" "$root")
}
mkdir "$work/plain" "$work/full" "$work/files"
step "packing trovaMet's source" build plain --no-build-vignettes
tar -xzf "$work"/plain/trovaMet_*.tar.gz -C "$work/files"
fingerprint=$({
  cd "$work/files/trovaMet"
  find . -type f ! -path ./DESCRIPTION -exec md5sum {} + | LC_ALL=C sort
  grep -v '^Packaged: ' DESCRIPTION
  Rscript -e 'cat(R.version.string, format(packageVersion("Rcpp")),
                  format(packageVersion("RcppArmadillo")))'
  echo "with the vignette"
} | md5sum | cut -d ' ' -f 1)
stamp="$lib/trovaMet/.setup-fingerprint"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$fingerprint" ]; then
  echo "setup: trovaMet is installed from this source already"
else
  step "building trovaMet and its vignette" build full
  step "installing trovaMet" R CMD INSTALL --library="$lib" "$work"/full/trovaMet_*.tar.gz
  echo "$fingerprint" >"$stamp"
fi
rm -f "$log"
echo "setup: done ($(($(date +%s) - started)) s)"
