# Front door: `make` builds everything, `make check` builds and runs every
# test, `make demo` runs the main job on a sample folder.
ROOT := $(CURDIR)
HOST_BIN := $(ROOT)/build/bin
SAN_BIN := $(ROOT)/build/san/bin
DOS_BIN := $(ROOT)/build/dos
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps host san dos check unit host-tests dos-tests fuzz demo clean

all: host dos

deps:
	@sh tools/ensure-deps.sh

host: deps
	cmake -S . -B build/host -DCMAKE_BUILD_TYPE=Release -DSFX_BIN_DIR=$(HOST_BIN) >/dev/null
	cmake --build build/host -j $(JOBS)

san: deps
	cmake -S . -B build/san -DCMAKE_BUILD_TYPE=Debug -DSFX_SANITIZE=ON -DSFX_TESTS=ON \
	  -DSFX_BIN_DIR=$(SAN_BIN) >/dev/null
	cmake --build build/san -j $(JOBS)

dos: deps
	cmake -S . -B build/dos-obj -DCMAKE_TOOLCHAIN_FILE=$(ROOT)/cmake/dos-toolchain.cmake \
	  -DSFX_BIN_DIR=$(DOS_BIN) >/dev/null
	cmake --build build/dos-obj -j $(JOBS)

check: all san
	$(MAKE) --no-print-directory unit host-tests dos-tests fuzz

unit:
	$(SAN_BIN)/unit_tests --gtest_brief=1

host-tests:
	SFX_HOST_BIN=$(SAN_BIN) python3 -m unittest discover -s tests/host -t . -p 'test_*.py'

dos-tests:
	SFX_HOST_BIN=$(SAN_BIN) SFX_DOS_BIN=$(DOS_BIN) \
	  python3 -m unittest discover -s tests/dos -t . -p 'test_*.py'

fuzz:
	@if [ -x tests/fuzz/run_fuzz.sh ]; then tests/fuzz/run_fuzz.sh 20; fi

demo: all
	sh tools/demo.sh $(HOST_BIN)

clean:
	rm -rf build
