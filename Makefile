# Front door: `make` builds everything, `make check` builds and runs every
# test, `make demo` runs the main job on a sample folder. Release:
# `make install` (PREFIX, DESTDIR), `make dist` (the DOS ZIP and floppy
# image), `make deb` (the Debian package).
ROOT := $(CURDIR)
HOST_BIN := $(ROOT)/build/bin
SAN_BIN := $(ROOT)/build/san/bin
DOS_BIN := $(ROOT)/build/dos
# The tests' helper programs, apart from the deliverables.
SAN_TEST_BIN := $(ROOT)/build/san/test-bin
DOS_TEST_BIN := $(ROOT)/build/dos-test
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
VERSION := $(shell cat $(ROOT)/VERSION)
PREFIX ?= /usr/local
DESTDIR ?=
DIST := $(ROOT)/dist

.PHONY: all deps host san dos check format-check unit host-tests dos-tests release-tests fuzz demo \
        install dist deb pictures clean

all: host dos

deps:
	@sh tools/ensure-deps.sh

host: deps
	cmake -S . -B build/host -DCMAKE_BUILD_TYPE=Release -DSFX_BIN_DIR=$(HOST_BIN) \
	  -DSFX_DOS_DIR=$(DOS_BIN) >/dev/null
	cmake --build build/host -j $(JOBS)

san: deps
	cmake -S . -B build/san -DCMAKE_BUILD_TYPE=Debug -DSFX_SANITIZE=ON -DSFX_TESTS=ON \
	  -DSFX_BIN_DIR=$(SAN_BIN) -DSFX_TEST_BIN_DIR=$(SAN_TEST_BIN) >/dev/null
	cmake --build build/san -j $(JOBS)

dos: deps
	cmake -S . -B build/dos-obj -DCMAKE_TOOLCHAIN_FILE=$(ROOT)/cmake/dos-toolchain.cmake \
	  -DSFX_BIN_DIR=$(DOS_BIN) -DSFX_TEST_BIN_DIR=$(DOS_TEST_BIN) >/dev/null
	cmake --build build/dos-obj -j $(JOBS)

check: format-check all san
	$(MAKE) --no-print-directory unit host-tests dos-tests release-tests fuzz

# Every C and C++ source laid out as .clang-format says.
format-check: deps
	@sh tools/check_format.sh

unit:
	$(SAN_BIN)/unit_tests --gtest_brief=1

host-tests:
	SFX_HOST_BIN=$(SAN_BIN) SFX_HOST_TEST_BIN=$(SAN_TEST_BIN) python3 -m unittest discover -s tests/host -t . -p 'test_*.py'

dos-tests:
	SFX_HOST_BIN=$(SAN_BIN) SFX_HOST_TEST_BIN=$(SAN_TEST_BIN) SFX_DOS_BIN=$(DOS_BIN) \
	  SFX_DOS_TEST_BIN=$(DOS_TEST_BIN) \
	  python3 -m unittest discover -s tests/dos -t . -p 'test_*.py'

# The release: install, manuals, DOS release, package, switches.
release-tests:
	SFX_HOST_BIN=$(SAN_BIN) SFX_HOST_TEST_BIN=$(SAN_TEST_BIN) SFX_DOS_BIN=$(DOS_BIN) \
	  SFX_DOS_TEST_BIN=$(DOS_TEST_BIN) \
	  python3 -m unittest discover -s tests/release -t . -p 'test_*.py'

fuzz:
	sh tests/fuzz/run_fuzz.sh 20

# Only the demo's own text: the build's is kept in build/demo-build.log and
# shown when the build fails.
demo:
	@sh tools/ensure-deps.sh
	@mkdir -p build
	@$(MAKE) --no-print-directory all >build/demo-build.log 2>&1 || \
	  { cat build/demo-build.log; exit 1; }
	@sh tools/demo.sh $(HOST_BIN)

install: all
	DESTDIR="$(DESTDIR)" cmake --install build/host --prefix "$(PREFIX)"

dist: dos
	@sh tools/make_dist.sh $(DOS_BIN) $(DIST) $(VERSION)

deb: all
	@sh tools/make_deb.sh build/host $(DIST) $(VERSION)

# The README's DOS screens, from a DOSBox run of the DOS build.
pictures: dos
	SFX_DOS_BIN=$(DOS_BIN) python3 tools/dos_pictures.py docs/images

clean:
	rm -rf build dist
