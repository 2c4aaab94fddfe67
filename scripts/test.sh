#!/usr/bin/env bash
# Builds everything and runs every test: the Release build (plain libraries,
# plug-in, host tool, end-to-end tests), then the plain libraries' tests again
# under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$project_root/scripts/install-deps.sh"

configure_release
cmake --build "$release_dir" -j "$jobs"
(cd "$release_dir" && xvfb-run -a ctest --output-on-failure -j "$jobs")

cmake -S "$project_root" -B "$sanitize_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTVO_SANITIZE=ON -DTVO_BUILD_PLUGIN=OFF -DTVO_BUILD_BENCH=OFF
cmake --build "$sanitize_dir" -j "$jobs"
(cd "$sanitize_dir" && ctest --output-on-failure -j "$jobs")
