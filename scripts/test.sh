#!/usr/bin/env bash
# Builds everything and runs every test: the Release build (plain libraries,
# plug-in, host tool, end-to-end tests), crafted saved states loaded through
# the bundle under valgrind, then the plain libraries' tests again
# under AddressSanitizer and UndefinedBehaviorSanitizer, their concurrency
# tests under ThreadSanitizer, and a minute of fuzzing of the state reader.
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$project_root/scripts/install-deps.sh"

configure_release
cmake --build "$release_dir" -j "$jobs"
(cd "$release_dir" && xvfb-run -a ctest --output-on-failure -j "$jobs")
"$project_root/scripts/test-state-trailers.sh"

build_sanitized "$address_dir" address
(cd "$address_dir" && ctest --output-on-failure -j "$jobs")

# Tests of code shared between threads are named *Concurrency*; they run once
# more under ThreadSanitizer.
build_sanitized "$thread_dir" thread
(cd "$thread_dir" && ctest --output-on-failure -j "$jobs" -R Concurrency --no-tests=ignore)

build_fuzz
run_fuzz 60
