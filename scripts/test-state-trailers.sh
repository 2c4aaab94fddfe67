#!/usr/bin/env bash
# Loads a table of crafted saved states through the built Release bundle with
# the host tool under valgrind's memcheck, so that any invalid read fails the
# run. A state that must not load leaves the plug-in's values as they were;
# the others load the saved values. Needs a built build/release.
set -euo pipefail
source "$(dirname "$0")/common.sh"

host="$release_dir/tools/host/tvo-host"
crafter="$release_dir/tests/plugin/tvo-crafted-states"
bundle="$release_dir/plugin/TarvosZuzuz_artefacts/Release/VST3/$bundle_name"
work="$release_dir/state-trailers"
rm -rf "$work"
mkdir -p "$work"

# A program with edits on top, so that a state that loads shows in the values.
"$host" "$bundle" --program 3 --set output.gain_db=-6 --set comp.threshold_dbfs=-30 --set output.width=75 \
    --signal silence --seconds 0.1 --save-state "$work/saved.state" > /dev/null
# What each expectation looks like: the values of a fresh instance, and those
# of an instance that loaded the saved state.
"$host" "$bundle" --describe > "$work/unchanged.txt"
"$host" "$bundle" --load-state "$work/saved.state" --describe > "$work/loads.txt"
if cmp -s "$work/unchanged.txt" "$work/loads.txt"; then
    echo "state trailers: the saved state does not change any value" >&2
    exit 1
fi

failures=0
while read -r expected file; do
    name=$(basename "$file" .state)
    if ! valgrind --quiet --error-exitcode=99 "$host" "$bundle" --load-state "$file" --describe \
        > "$work/$name.txt" 2> "$work/$name.valgrind"; then
        echo "state trailer $name: FAILED under memcheck (see $work/$name.valgrind)"
        failures=$((failures + 1))
    elif ! cmp -s "$work/$name.txt" "$work/$expected.txt"; then
        echo "state trailer $name: FAILED, the values are not those of \"$expected\":"
        diff "$work/$expected.txt" "$work/$name.txt" || true
        failures=$((failures + 1))
    else
        echo "state trailer $name: $expected, no memcheck error"
    fi
done < <("$crafter" "$work/saved.state" "$work/crafted")

[ "$failures" -eq 0 ]
