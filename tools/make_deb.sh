#!/bin/sh
# The Debian package from the host build: installs it with PREFIX=/usr into
# a staging root, adds what Debian asks of every package (copyright,
# changelog, compressed manual pages, dependencies, md5sums) and builds
# OUT/sfxkit_VERSION_ARCH.deb.
#   tools/make_deb.sh HOST_BUILD OUT VERSION
set -eu
build=$1 out=$2 version=$3
top=$(cd "$(dirname "$0")/.." && pwd)
arch=$(dpkg --print-architecture)
mkdir -p "$out"
out=$(cd "$out" && pwd)
deb="$out/sfxkit_${version}_$arch.deb"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root="$work/root"
stamp=${SOURCE_DATE_EPOCH:-$(git -C "$top" log -1 --format=%ct 2>/dev/null || date +%s)}

DESTDIR="$root" cmake --install "$build" --prefix /usr --strip >/dev/null
# As dh_strip does: the compiler's notes are no part of the program.
for program in "$root"/usr/libexec/sfxkit/*; do
    objcopy --remove-section=.comment --remove-section=.note "$program"
done

doc="$root/usr/share/doc/sfxkit"
gzip -9n "$root"/usr/share/man/man1/*.1
{ cat "$top/tools/deb/copyright.head"; sed -e 's/^$/./' -e 's/^/ /' "$top/LICENSE"; } \
    >"$doc/copyright"
rm "$doc/LICENSE"  # copyright carries it
# A native package: its changelog is the project's own, under Debian's name.
mv "$doc/CHANGELOG.md" "$doc/changelog"
gzip -9n "$doc/changelog"
date=$(date -u -R -d "@$stamp")
{
    echo "sfxkit ($version) unstable; urgency=medium"
    echo
    echo "  * Release $version; see changelog.gz."
    echo
    echo " -- sfxkit authors <sfxkit@example.org>  $date"
} >"$work/changelog.Debian"
gzip -9n -c "$work/changelog.Debian" >"$doc/changelog.Debian.gz"

# dpkg-shlibdeps wants a source tree around it.
mkdir -p "$work/src/debian"
printf 'Source: sfxkit\n\nPackage: sfxkit\nArchitecture: any\n' >"$work/src/debian/control"
depends=$(cd "$work/src" && dpkg-shlibdeps -O "$root"/usr/libexec/sfxkit/* 2>/dev/null |
          sed -n 's/^shlibs:Depends=//p')
size=$(du -sk --apparent-size "$root" | cut -f1)

mkdir -p "$root/DEBIAN"
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@SIZE@/$size/" \
    -e "s/@DEPENDS@/$depends/" "$top/tools/deb/control.in" >"$root/DEBIAN/control"
(cd "$root" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$root/DEBIAN/md5sums"

find "$root" -type d -exec chmod 755 {} +
find "$root/usr" -type f -exec chmod 644 {} +
chmod 755 "$root"/usr/libexec/sfxkit/*
find "$root" -exec touch -h -d "@$stamp" {} +
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
