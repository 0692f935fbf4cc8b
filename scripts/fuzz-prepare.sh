# Sourced by fuzz.sh and fuzz-campaign.sh: names the fuzz targets and builds them with clang,
# with undefined behaviour fatal at run time.

# Every fuzz target, a name per line.
fuzz_targets() {
  for source in fuzz/*_fuzz.cpp; do
    basename "$source" .cpp
  done
}

# Sets the machine up and builds the named targets (only them and what they link: the
# programs and the service library of a fuzz build would never run).
fuzz_prepare() {
  bash scripts/setup.sh
  # Two runs started side by side would build the same tree at once and break each other's
  # build: the second waits for the first's.
  mkdir -p build
  (
    flock 9
    cmake --preset fuzz >/dev/null
    cmake --build --preset fuzz -j "$(nproc)" --target "$@"
  ) 9>build/.fuzz-build.lock
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  mkdir -p build/fuzz/artifacts
}
