#!/bin/sh
# Builds trovaMet with AddressSanitizer and UndefinedBehaviorSanitizer into
# a private library and runs the tests and the short fuzz mode under them,
# with the sanitizer runtimes preloaded into R. Any report fails the run.
# Run it after tools/setup.sh dev (valgrind).
#
#   tools/sanitize.sh            # whole test suite + short fuzz
#   tools/sanitize.sh quick      # a representative subset (used by CI)
#   tools/sanitize.sh valgrind   # the test suite under valgrind instead
#   tools/sanitize.sh valgrind-quick   # the routines' tests under valgrind
#   tools/sanitize.sh tsan       # the threaded tests under ThreadSanitizer
#   tools/sanitize.sh fuzz-long  # the long fuzz mode alone, under ASan/UBSan
#   tools/sanitize.sh valgrind-quick 'gap|consensus'   # other tests' files
#
# A second argument, a testthat filter, takes the place of a quick mode's
# own subset of test files.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
what=${1:-full}
only=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
lib="$work/lib"
mkdir -p "$lib"

# The routines' own tests, for the quick runs.
subset='^(bios-threads|consensus|contingency|counts|distances|legacy-.*|neighbours|pairwise-indices|routine-inputs|silhouettes)$'

# The test files of a quick run: the second argument, or else $1.
filter_or() {
  if [ -n "$only" ]; then echo "$only"; else echo "$1"; fi
}

# Prints the sanitizer reports in the runtimes' log files ($work/$1*) and
# in the captured output of the runs (the other arguments), and says
# whether there were any. A runtime writes to its log file where it honours
# log_path, and to standard error otherwise: both are read.
reports() {
  prefix=$1
  shift
  found=1
  for f in "$work/$prefix"*; do
    [ -f "$f" ] || continue
    head -n 60 "$f"
    found=0
  done
  if grep -a -q -E "$report_pattern" "$@" 2>/dev/null; then
    grep -a -h -A 12 -E "$report_pattern" "$@" | head -n 60
    found=0
  fi
  return $found
}
report_pattern='runtime error:|ERROR: AddressSanitizer|WARNING: ThreadSanitizer|SUMMARY: (Address|UndefinedBehavior|Thread)Sanitizer'

# Shows the failed tests of a log, then stops with a message.
fail_with() {
  grep -a -A 15 -E "(Failure|Error) \(" "$1" | head -n 80
  echo "$2" >&2
  exit 1
}

# Builds the package with the flags in $work/Makevars into $lib, from a
# tarball (R CMD build copies and cleans the source in $work, so the
# working tree keeps its build products).
install_with_flags() {
  (cd "$work" && R CMD build --no-build-vignettes --no-manual "$root" &&
    R_MAKEVARS_USER="$work/Makevars" R CMD INSTALL "$@" --library="$lib" \
      trovaMet_*.tar.gz) >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; exit 1; }
}

# Makevars for a build with the sanitizers $1 (and further flags).
sanitizer_makevars() {
  flags="-fsanitize=$* -fno-omit-frame-pointer -g -O1"
  cat >"$work/Makevars" <<MK
CXXFLAGS = $flags
CXX11FLAGS = $flags
CXX14FLAGS = $flags
CXX17FLAGS = $flags
LDFLAGS = -fsanitize=$1
MK
}

if [ "$what" = valgrind ] || [ "$what" = valgrind-quick ]; then
  # An ordinary build with debug information, run under valgrind.
  printf 'CXXFLAGS = -g -O1\n' >"$work/Makevars"
  install_with_flags
  cd "$root"
  if [ "$what" = valgrind ]; then
    filter=""
  else
    filter=$(filter_or "$subset")
    # Without the tests that start worker processes.
    export NOT_CRAN=false
  fi
  status=0
  R_LIBS="$lib" R --vanilla --quiet -d "valgrind --error-exitcode=1 --quiet --suppressions=$root/tools/valgrind.supp" \
    -e 'source("tools/test.R")' --args "$filter" >"$work/valgrind.log" 2>&1 || status=$?
  grep -E "passed|failed" "$work/valgrind.log" | tail -n 1
  # With --quiet, valgrind prints lines of its own only to report errors.
  if grep -q '^==[0-9]*== ' "$work/valgrind.log"; then
    grep '^==[0-9]*== ' "$work/valgrind.log" | head -n 80
    echo "valgrind: errors reported" >&2
    exit 1
  fi
  [ "$status" -eq 0 ] || fail_with "$work/valgrind.log" "valgrind: the run failed (status $status)"
  echo "valgrind: no errors"
  exit 0
fi

if [ "$what" = tsan ]; then
  # ThreadSanitizer on the threaded engine's tests; R is not instrumented,
  # so only the package's own threads and memory are watched.
  sanitizer_makevars thread
  install_with_flags --no-test-load
  cd "$root"
  # The R binary itself, not its shell front end: the shell and the tools
  # it runs crash under the preloaded runtime. Inside R the preload is
  # dropped again, so that the commands R starts run as usual (the
  # interrupt test, which starts an R of its own, skips).
  code="Sys.unsetenv('LD_PRELOAD'); Sys.setenv(TROVAMET_TSAN = 'true'); source('tools/test.R')"
  filter=$(filter_or '^(bios-threads|consensus|counts|dbcv|engine-futures|engine|external|gap|legacy-neighbours|metrics|neighbours|pairwise-indices|scatter-indices|tendency|tree|ward)$')
  status=0
  R_HOME="$(R RHOME)" LD_PRELOAD="$(g++ -print-file-name=libtsan.so)" R_LIBS="$lib" \
    TSAN_OPTIONS="log_path=$work/tsan:halt_on_error=1:report_signal_unsafe=0:die_after_fork=0" \
    NOT_CRAN=false "$(R RHOME)/bin/exec/R" --vanilla --quiet -e "$code" --args "$filter" \
    >"$work/tests.log" 2>&1 || status=$?
  tail -n 1 "$work/tests.log"
  if reports tsan "$work/tests.log"; then
    echo "tsan: reports found" >&2
    exit 1
  fi
  [ "$status" -eq 0 ] || fail_with "$work/tests.log" "tsan: the run failed (status $status)"
  echo "tsan: no reports"
  exit 0
fi

sanitizer_makevars address,undefined -fno-sanitize-recover=all
install_with_flags --no-test-load

preload="$(g++ -print-file-name=libasan.so):$(g++ -print-file-name=libubsan.so)"
# R itself is not instrumented and keeps memory to the end: no leak checks.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:allow_user_segv_handler=1:log_path=$work/san-asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$work/san-ubsan"
cd "$root"
run() {
  LD_PRELOAD="$preload" R_LIBS="$lib" "$@"
}
status=0
if [ "$what" = quick ]; then
  # The subset plus the kernel's and the threaded engine's own tests,
  # without those that start worker processes.
  filter=$(filter_or "$subset|^(centroid-connectivity|dbcv|engine-futures|engine|external|gap|kernel|metrics|scatter-indices|tendency|tree|ward)$")
  export NOT_CRAN=false
  run Rscript tools/test.R "$filter" >"$work/tests.log" 2>&1 || status=1
  run Rscript tools/fuzz.R calls=2000 >"$work/fuzz.log" 2>&1 || status=1
elif [ "$what" = fuzz-long ]; then
  : >"$work/tests.log"
  run Rscript tools/fuzz.R long >"$work/fuzz.log" 2>&1 || status=1
else
  run Rscript tools/test.R >"$work/tests.log" 2>&1 || status=1
  run Rscript tools/fuzz.R short >"$work/fuzz.log" 2>&1 || status=1
fi
tail -n 2 "$work/tests.log"
tail -n 1 "$work/fuzz.log"
if reports san "$work/tests.log" "$work/fuzz.log"; then
  echo "sanitizers: reports found" >&2
  exit 1
fi
[ "$status" -eq 0 ] || fail_with "$work/tests.log" "sanitizers: a run failed"
echo "sanitizers: no reports"
