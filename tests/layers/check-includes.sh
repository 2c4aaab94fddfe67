#!/usr/bin/env bash
# Fails when an include crosses the layers the wrong way:
#   plugin/editor -> plugin/processor -> state, dsp -> analysis
# The plain layers know nothing of JUCE, and the processor reaches the editor
# only where it creates it (which lives in the editor's half).
set -euo pipefail
root=${1:?usage: check-includes.sh <project root>}
cd "$root"

status=0
forbid() {
    local folder=$1 pattern=$2 why=$3 found
    found=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($pattern)" "$folder" || true)
    if [ -n "$found" ]; then
        echo "$folder must not include $why:"
        echo "$found"
        status=1
    fi
}

for folder in dsp analysis state; do
    forbid "$folder" "juce" "JUCE"
    forbid "$folder" "plugin/" "the plug-in"
done
forbid analysis "dsp/|state/" "the engine or the state"
forbid dsp "state/" "the state"
forbid state "dsp/|analysis/" "the engine"
forbid plugin/processor "plugin/editor/" "the editor"
exit $status
