#!/usr/bin/env bash
# Every C++ block of the client guide is a copy of lines of one example, named on its first
# line ("// from examples/NAME"), so the guide cannot drift from code the build compiles; and
# every example is shown or linked. One line per mismatch.
#
#   check-guide.sh GUIDE EXAMPLES_DIR WORK_DIR
set -uo pipefail
guide=$1
examples=$2
work=$3
rm -rf "$work"
mkdir -p "$work"

awk -v dir="$work" '
    /^```/ {
        if (inside) { inside = 0; close(out) }
        else if ($0 == "```cpp") { opened = 1 }
        next
    }
    opened {
        opened = 0; inside = 1; n++
        out = sprintf("%s/block%02d", dir, n)
        if ($0 ~ /^\/\/ from examples\//) { sub(/^\/\/ from examples\//, ""); print > (out ".from") }
        else { print "" > (out ".from"); print > out }
        next
    }
    inside { print > out }
' "$guide"

failed=0
for from in "$work"/block*.from; do
    [ -e "$from" ] || continue
    block=${from%.from}
    name=$(cat "$from")
    if [ -z "$name" ]; then
        echo "FAIL $(basename "$block"): no \"// from examples/...\" line"
        failed=1
    elif [ ! -f "$examples/$name" ]; then
        echo "FAIL $(basename "$block"): examples/$name does not exist"
        failed=1
    elif [[ "$(cat "$examples/$name")" != *"$(cat "$block")"* ]]; then
        echo "FAIL $(basename "$block"): not a copy of lines of examples/$name"
        failed=1
    fi
done
for example in "$examples"/*.cpp; do
    name=$(basename "$example")
    if ! grep -q "examples/$name" "$guide"; then
        echo "FAIL examples/$name is not in the guide"
        failed=1
    fi
done
[ "$failed" -eq 0 ] && echo "guide matches the examples"
[ "$failed" -eq 0 ]
