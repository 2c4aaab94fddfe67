# Shared by run.sh and test.sh: where the builds live and how they are made.
# shellcheck shell=bash

project_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
release_dir="$project_root/build/release"
sanitize_dir="$project_root/build/sanitize"
jobs=$(nproc)
bundle_name="Tarvo's Zuzuz.vst3"

configure_release() {
    cmake -S "$project_root" -B "$release_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
}
