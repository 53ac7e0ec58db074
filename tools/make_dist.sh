#!/bin/sh
# The DOS release from the DOS build: OUT/sfxkit-VERSION.zip and
# OUT/sfxkit-VERSION.img (a 1.44 MB FAT12 floppy), with the same files.
#   tools/make_dist.sh DOS_BIN OUT VERSION
set -eu
bin=$1 out=$2 version=$3
files="SFXWRAP.COM SFXPROBE.COM LHARC.EXE SFXWRAP.DOC SFXPROBE.DOC README.TXT FILE_ID.DIZ"

for f in $files; do
    [ -f "$bin/$f" ] || { echo "make_dist: $bin/$f is not built" >&2; exit 1; }
done
mkdir -p "$out"
out=$(cd "$out" && pwd)
zip="$out/sfxkit-$version.zip"
img="$out/sfxkit-$version.img"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
# Every file carries the time of the last commit, so that two builds of one
# commit give the same ZIP.
stamp=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
for f in $files; do
    cp "$bin/$f" "$stage/$f"
    chmod 644 "$stage/$f"
    touch -d "@$stamp" "$stage/$f"
done

rm -f "$zip"
# shellcheck disable=SC2086
(cd "$stage" && TZ=UTC zip -q -X -D "$zip.tmp" $files)
mv "$zip.tmp" "$zip"

rm -f "$img"
dd if=/dev/zero of="$img.tmp" bs=512 count=2880 status=none
export MTOOLS_SKIP_CHECK=1
mformat -i "$img.tmp" -f 1440 -v SFXKIT -N 5F4B4954 ::
for f in $files; do
    mcopy -i "$img.tmp" -m "$stage/$f" "::$f"
done
mv "$img.tmp" "$img"
echo "$zip"
echo "$img"
