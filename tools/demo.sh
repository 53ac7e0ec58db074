#!/bin/sh
# The main job on a sample folder, on the host: the packer's refusals, a
# whole packing run, and the checker finding and converting the result.
set -eu
bin=$(cd "$1" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
demo="$top/build/demo"
rm -rf "$demo"
python3 "$top/tools/make_sample.py" "$demo"
cd "$demo"
export PATH="$bin:$PATH"
step() { printf '\n==== %s\n' "$*"; }
# setsid: without a terminal the packer's screen text comes to this output.
wrap() { setsid -w "$bin/sfxwrap" "$@" </dev/null | tail -n +11; }

step "sfxwrap README.TXT (refused: not a program)"
wrap README.TXT
step "sfxwrap TABLES.COM -v /x (packed)"
wrap TABLES.COM -v /x
step "sfxwrap TABLES.COM (refused: already self-extracting)"
wrap TABLES.COM
step "sfxwrap GREET.EXE (packed)"
wrap GREET.EXE
step "the launcher batch"
cat VEDERAZO.BAT
rm VEDERAZO.BAT
step "sfxprobe *.CE /C"
"$bin/sfxprobe" '*.CE' /C | tail -n +10
echo
step "lhasa l TABLES.LZH"
lhasa l TABLES.LZH
step "folder"
ls -l
