#!/bin/sh
# Runs a window test with a private runtime folder of its own, created short under the temporary
# folder (a socket's name may hold no more than 107 bytes, wherever the build lies) and removed
# afterwards.
runtime=$(mktemp -d "${TMPDIR:-/tmp}/sundrel-test.XXXXXX") || exit 1
trap 'rm -rf "$runtime"' EXIT
XDG_RUNTIME_DIR="$runtime" "$@"
