# Shared by run.sh and test.sh: where the builds live and how they are made.
# shellcheck shell=bash

project_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
release_dir="$project_root/build/release"
address_dir="$project_root/build/address"
thread_dir="$project_root/build/thread"
jobs=$(nproc)
bundle_name="Tarvo's Zuzuz.vst3"

configure_release() {
    cmake -S "$project_root" -B "$release_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DTVO_SANITIZE= -DTVO_BUILD_PLUGIN=ON -DTVO_BUILD_BENCH=ON "$@"
}

# The plain libraries and their tests only, under a sanitizer.
build_sanitized() {
    local dir=$1 sanitizer=$2
    cmake -S "$project_root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTVO_SANITIZE="$sanitizer" -DTVO_BUILD_PLUGIN=OFF -DTVO_BUILD_BENCH=OFF
    cmake --build "$dir" -j "$jobs"
}
