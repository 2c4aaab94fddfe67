#!/usr/bin/env bash
# Builds the Release bundle, installs it into ~/.vst3 and renders a generated
# test signal through the installed bundle with the project's host tool.
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$project_root/scripts/install-deps.sh"

configure_release
cmake --build "$release_dir" -j "$jobs" --target TarvosZuzuz_VST3 tvo-host

built_bundle="$release_dir/plugin/TarvosZuzuz_artefacts/Release/VST3/$bundle_name"
installed_bundle="$HOME/.vst3/$bundle_name"
mkdir -p "$HOME/.vst3"
rm -rf "$installed_bundle"
cp -R "$built_bundle" "$installed_bundle"
echo "Installed: $installed_bundle"

render_dir="$release_dir/render"
mkdir -p "$render_dir"
"$release_dir/tools/host/tvo-host" "$installed_bundle" \
    --rate 48000 --block 512 --channels 2 \
    --program 7 --signal noise:-18 --seconds 3 \
    --output "$render_dir/zuzuz-render.wav"
