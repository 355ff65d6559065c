#!/usr/bin/env bash
# Fails on an #include that goes up a layer, or between two folders of one layer, in src/.
# The layers, bottom to top; a folder may include its own files and those of lower layers.
# src/main.cpp is the top: it may include anything. Keep README.md's Layout section in step.
set -euo pipefail
cd "$(dirname "$0")/../src"
layers=(
    "base/core"
    "base/widgets port/device diagnostics/core"
    "capture/core info/core"
    "port/core protocols/core"
    "analysis/core scripting/core"
    "capture/widgets diagnostics/widgets"
    "analysis/widgets info/widgets port/widgets protocols/widgets scripting/widgets"
    "app"
)
declare -A level
for i in "${!layers[@]}"; do
    for folder in ${layers[$i]}; do
        level[$folder]=$i
    done
done
top=${#layers[@]}
failed=0
while IFS= read -r file; do
    from=$(dirname "$file")
    [ "$from" = "." ] && from_level=$top || from_level=${level[$from]:-}
    if [ -z "$from_level" ]; then
        echo "check-layers: $file lies in $from, which no layer lists" >&2
        failed=1
        continue
    fi
    while IFS= read -r included; do
        to=$(dirname "$included")
        [ "$to" = "$from" ] && continue
        to_level=${level[$to]:-}
        [ -z "$to_level" ] && continue # a file beside the includer, or of a library
        if [ "$to_level" -ge "$from_level" ]; then
            echo "check-layers: $file includes $included ($from may not use $to)" >&2
            failed=1
        fi
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find . -name '*.cpp' -o -name '*.h' | sed 's|^\./||' | sort)
if [ "$failed" -ne 0 ]; then
    exit 1
fi
echo "check-layers: every include goes to its own folder or a lower layer"
