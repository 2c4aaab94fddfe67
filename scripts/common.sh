# Shared by run.sh and test.sh: where the builds live and how they are made.
# shellcheck shell=bash

project_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
release_dir="$project_root/build/release"
address_dir="$project_root/build/address"
thread_dir="$project_root/build/thread"
fuzz_dir="$project_root/build/fuzz"
jobs=$(nproc)
bundle_name="Tarvo's Zuzuz.vst3"

configure_release() {
    cmake -S "$project_root" -B "$release_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DTVO_SANITIZE= -DTVO_BUILD_PLUGIN=ON -DTVO_BUILD_BENCH=ON "$@"
}

# The plain libraries and their tests only, under a sanitizer. -O1 with line
# tables compiles in about half the time of -O2 and still names every frame of
# a report; the sanitizers find the same faults either way.
build_sanitized() {
    local dir=$1 sanitizer=$2
    cmake -S "$project_root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
        -DTVO_SANITIZE="$sanitizer" -DTVO_BUILD_PLUGIN=OFF -DTVO_BUILD_BENCH=OFF
    cmake --build "$dir" -j "$jobs"
}

# The state library and its libFuzzer target, built with clang.
build_fuzz() {
    CC=clang CXX=clang++ cmake -S "$project_root" -B "$fuzz_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTVO_FUZZ=ON -DTVO_SANITIZE= -DTVO_BUILD_PLUGIN=OFF -DTVO_BUILD_BENCH=OFF
    cmake --build "$fuzz_dir" -j "$jobs"
}

# Fuzzes the state reader for the given number of seconds, starting from a
# copy of the committed corpus so that the committed one does not grow.
run_fuzz() {
    local seconds=$1 corpus="$fuzz_dir/corpus"
    rm -rf "$corpus"
    cp -R "$project_root/tests/fuzz/corpus" "$corpus"
    "$fuzz_dir/tests/fuzz/tvo_state_decode_fuzz" -max_total_time="$seconds" \
        -timeout=10 -dict="$project_root/tests/fuzz/state.dict" -artifact_prefix="$fuzz_dir/" "$corpus"
}
