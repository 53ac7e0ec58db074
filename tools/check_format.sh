#!/bin/sh
# Fails when a C or C++ source of the tree is not laid out as .clang-format
# says (clang-format -i FILE mends one); make check runs it first.
set -eu
cd "$(dirname "$0")/.."
files=$(git ls-files '*.cpp' '*.h')
bad=""
for f in $files; do
    if ! clang-format --dry-run -Werror "$f" >/dev/null 2>&1; then
        bad="$bad $f"
    fi
done
if [ -n "$bad" ]; then
    echo "Not laid out as .clang-format says (clang-format -i FILE):" >&2
    for f in $bad; do echo "  $f" >&2; done
    exit 1
fi
echo "format: $(echo $files | wc -w) files laid out as .clang-format says"
