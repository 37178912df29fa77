# The user's entry point: `make demo` plays the demo show, `make test` runs every test,
# `make install` (PREFIX, DESTDIR) and `make uninstall` put Pictavo in place and take it away,
# `make deb` makes a Debian package.
.PHONY: all deps build web test demo bench soak fuzz clean check-boundaries install uninstall deb

PREFIX ?= /usr/local
# The build tree make install takes its programs from.
BUILD_DIR ?= build/default
# DESTDIR and PREFIX reach the install scripts exactly as typed, inside single quotes, so that
# $, quotes, blanks and glob characters in them are data to make and to the shell alike.
shell_quoted = '$(subst ','\'',$(value $1))'
INSTALL_PATHS = PICTAVO_DESTDIR=$(call shell_quoted,DESTDIR) PICTAVO_PREFIX=$(call shell_quoted,PREFIX)

all: build

deps:
	@scripts/install-deps.sh
	@scripts/install-node-deps.sh

build: deps
	cmake --preset default
	cmake --build --preset default

# The WebAssembly player in build/web/player, where pictavo web finds it.
web: deps
	@scripts/build-web.sh build/web

check-boundaries:
	@scripts/check-boundaries.sh

# Tests run side by side, one per core; the few that must run alone say so themselves.
JOBS ?= $(shell nproc)

test: deps check-boundaries
	@scripts/build-web.sh build/web
	cmake --preset default
	cmake --build --preset default
	ctest --preset default -j$(JOBS)
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan -j$(JOBS)

# Only the programs the demo runs are built before its window opens: the player, the companion
# and the exporter; make build and make test build the rest, and bring the browser tests' npm
# packages, which the demo does not need.
demo:
	@scripts/install-deps.sh
	cmake --preset default
	cmake --build --preset default --target pictavo pictavo-player pictavo-export
	@scripts/play-demo.sh build/default

bench: build
	@scripts/run-bench.sh build/default

# A 70-slide show in a window under Xvfb for SOAK_SECONDS (default 1800): the player's memory,
# descriptors and threads sampled and checked flat. Not part of make test.
soak: build
	@scripts/run-soak.sh build/default $${SOAK_SECONDS:-1800}

# Each fuzzer for FUZZ_SECONDS (default 60); findings land in build/fuzz/.
fuzz: deps
	@scripts/run-fuzz.sh build/fuzz $${FUZZ_SECONDS:-60}

# make install leaves the list of what it put in place in PREFIX/share/pictavo/install_manifest.txt;
# make uninstall, with the same DESTDIR and PREFIX, removes exactly that. It installs the build
# that make made and builds only when there is none, so that sudo make install leaves no file of
# root's in the build tree.
install:
	@[ -f $(call shell_quoted,BUILD_DIR)/cmake_install.cmake ] || $(MAKE) build
	@$(INSTALL_PATHS) scripts/install.sh $(call shell_quoted,BUILD_DIR)

uninstall:
	@$(INSTALL_PATHS) scripts/uninstall.sh

# pictavo_VERSION_ARCH.deb in this directory, with the web player, and its debug symbols in
# pictavo-dbgsym_VERSION_ARCH.ddeb; put in place only when Debian's lintian finds neither an
# error nor a warning in them.
deb: build web
	rm -rf build/default/cpack
	cpack --config build/default/CPackConfig.cmake -B build/default/cpack
	lintian --fail-on error,warning $$([ "$$(id -u)" -ne 0 ] || echo --allow-root) \
	  build/default/cpack/pictavo_*.deb build/default/cpack/pictavo-dbgsym_*.ddeb
	mv -f build/default/cpack/pictavo_*.deb build/default/cpack/pictavo-dbgsym_*.ddeb .

clean:
	rm -rf build
