# TYD top-level commands. `make test` sets the machine up, builds the normal
# and the sanitizer configuration and runs every test of both.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
PREFIX ?= /usr/local

.PHONY: all build deps test test-release test-asan demo bench fuzz fuzz-mailer install package clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTYD_WERROR=ON -DCMAKE_INSTALL_PREFIX=$(PREFIX)

$(ASAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTYD_WERROR=ON -DTYD_SANITIZE=ON

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

test: deps
	$(MAKE) package
	$(MAKE) test-release
	$(MAKE) test-asan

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

# Fuzzes the header readers of new files for FUZZ_SECONDS (libFuzzer; needs
# clang++ with its fuzzer runtime, Debian packages clang and libclang-rt-dev).
FUZZ_SECONDS ?= 60
fuzz:
	@command -v clang++ >/dev/null || { echo "fuzz: clang++ is missing (apt-get install clang)"; exit 1; }
	mkdir -p build-fuzz/corpus
	clang++ -std=c++20 -g -O1 -fno-exceptions -fno-rtti -fsanitize=fuzzer,address,undefined \
	  -Isrc fuzz/media_fuzz.cc src/intake/media.cc -o build-fuzz/media_fuzz
	build-fuzz/media_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=2048 -print_final_stats=1 \
	  build-fuzz/corpus fuzz/corpus

# The line readers of mailer and web server logs, for FUZZ_SECONDS.
fuzz-mailer:
	@command -v clang++ >/dev/null || { echo "fuzz: clang++ is missing (apt-get install clang)"; exit 1; }
	mkdir -p build-fuzz/mailer-corpus
	clang++ -std=c++20 -g -O1 -fno-exceptions -fno-rtti -fsanitize=fuzzer,address,undefined \
	  -Isrc fuzz/mailer_line_fuzz.cc src/maint/mailer_formats.cc -o build-fuzz/mailer_line_fuzz
	build-fuzz/mailer_line_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -print_final_stats=1 \
	  build-fuzz/mailer-corpus fuzz/corpus/mailer

# PREFIX and DESTDIR are honoured on every call, also with an existing
# build directory: make install PREFIX=/usr DESTDIR=/tmp/root
install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package of the normal build, made offline by CPack:
# $(BUILD)/tyd_<version>_<arch>.deb
package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
