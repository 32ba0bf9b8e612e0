# TYD top-level commands. `make test` sets the machine up, builds the normal
# and the sanitizer configuration and runs every test of both.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
PREFIX ?= /usr/local

.PHONY: all build deps test test-release test-asan test-fuzz fuzz-build demo bench fuzz fuzz-mailer format format-check install package clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTYD_WERROR=ON -DCMAKE_INSTALL_PREFIX=$(PREFIX)

$(ASAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTYD_WERROR=ON -DTYD_SANITIZE=ON

# The fuzz targets need clang++ with libFuzzer (Debian: clang, libclang-rt-dev).
$(FUZZ_BUILD)/CMakeCache.txt:
	@command -v clang++ >/dev/null || { echo "fuzz: clang++ is missing (apt-get install clang)"; exit 1; }
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DTYD_FUZZ=ON -DTYD_TESTS=OFF -DTYD_HARDEN=OFF

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

test: deps
	$(MAKE) format-check
	$(MAKE) package
	$(MAKE) test-release
	$(MAKE) test-asan
	$(MAKE) test-fuzz

test-release: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

demo: deps build
	@bash scripts/demo.sh $(BUILD)

bench: build
	@for b in $(BUILD)/bench_*; do [ -x "$$b" ] && "$$b"; done; true
	@for s in bench/*.sh; do bash "$$s" $(BUILD); done; true

fuzz-build: $(FUZZ_BUILD)/CMakeCache.txt
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

# Runs every fuzz target (fuzz/*_fuzz.cc) for FUZZ_SECONDS, one after the
# other; what each finds stays in $(FUZZ_BUILD)/fuzz-corpus/<target>.
FUZZ_SECONDS ?= 60
fuzz: fuzz-build
	cd $(FUZZ_BUILD) && TYD_FUZZ_SECONDS=$(FUZZ_SECONDS) ctest --output-on-failure -R '^fuzz\.'

# A few seconds of each fuzz target, side by side: a target that no longer
# builds or fails at once fails the tests.
test-fuzz: fuzz-build
	cd $(FUZZ_BUILD) && TYD_FUZZ_SECONDS=3 ctest --output-on-failure -j $(JOBS) -R '^fuzz\.'

# The fuzz targets of what -L reads (the log line readers, the state file),
# for FUZZ_SECONDS each.
fuzz-mailer: fuzz-build
	cd $(FUZZ_BUILD) && TYD_FUZZ_SECONDS=$(FUZZ_SECONDS) ctest --output-on-failure -R '^fuzz\.mailer_'

# The C++ sources follow .clang-format: format-check fails on any file that
# does not, format puts every file right.
format-check:
	@sh scripts/check-format.sh

format:
	find src tests bench fuzz -type f \( -name '*.cc' -o -name '*.h' \) -exec clang-format -i {} +

# PREFIX and DESTDIR are honoured on every call, also with an existing
# build directory: make install PREFIX=/usr DESTDIR=/tmp/root
install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package of the normal build, made offline by CPack:
# $(BUILD)/tyd_<version>_<arch>.deb
package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
