#!/bin/sh
# Installs what the build and the tests need when it is missing (Debian).
set -eu

need=""
lean=""
have() { command -v "$1" >/dev/null 2>&1 || [ -x "/usr/sbin/$1" ] || [ -x "/sbin/$1" ]; }
want() { need="$need $1"; }
# Without the packages it recommends (qemu's would bring a desktop's worth).
want_lean() { lean="$lean $1"; }

have cmake || want cmake
have g++ || want g++
have make || want make
have python3 || want python3
have nasm || want nasm
have dosbox || want dosbox
have lhasa || want lhasa
have jlha || want jlha-utils
have 7z || want p7zip-full
have bsdtar || want libarchive-tools
have clang++ || want "clang libclang-rt-dev"
have setpriv || want util-linux
have strace || want strace
have jq || want jq
# The layout check of the C and C++ sources (make check runs it first).
have clang-format || want clang-format
# The FreeDOS kernel in qemu, its hard disks made with sfdisk and mtools (below).
have qemu-system-i386 || want_lean qemu-system-x86
have sfdisk || want fdisk
# The release: floppy image, ZIP, man pages, the Debian package and its checks.
have mformat || want mtools
have zip || want zip
have groff || want groff
have mandoc || want mandoc
have man || want man-db
have dpkg-deb || want dpkg
have dpkg-shlibdeps || want dpkg-dev
have lintian || want lintian
[ -f /usr/share/consolefonts/Lat15-VGA16.psf.gz ] || want console-setup-linux
# libFuzzer's runtime comes with clang's compiler-rt.
if have clang++ && ! echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
        clang++ -fsanitize=fuzzer -x c++ - -o /dev/null 2>/dev/null; then
    want libclang-rt-dev
fi
[ -f /usr/include/gtest/gtest.h ] || want "libgtest-dev googletest"

[ -z "$need$lean" ] && exit 0

echo "Installing missing packages:$need$lean"
if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
elif have sudo; then
    SUDO="sudo"
    echo "(through sudo)"
else
    echo "error: not root and no sudo; install these packages:$need" >&2
    exit 1
fi
$SUDO apt-get update -qq
# shellcheck disable=SC2086
[ -z "$need" ] || DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $need
# shellcheck disable=SC2086
[ -z "$lean" ] || DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq \
    --no-install-recommends $lean
