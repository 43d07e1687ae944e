BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release -DTALMERIX_WERROR=ON

.PHONY: all build demo test install clean bench fuzz test-sanitize

all: build

build:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	rm -rf $(BUILD)/demo && mkdir -p $(BUILD)/demo
	cp examples/NODELIST.BBS $(BUILD)/demo/NODELIST.BBS
	cd $(BUILD)/demo && ../src/talmerix
	@echo
	@iconv -f CP437 -t UTF-8 $(BUILD)/demo/TALMERIX.BBS | tr -d '\r'

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

PREFIX ?= /usr/local

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

bench:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DTALMERIX_BENCH=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target talmerix talmerix-cmd talmerix_bench
	$(BUILD)/bench/talmerix_bench --benchmark_min_time=0.05
	TALMERIX_BUILD=$(BUILD) bench/run_bench.sh

fuzz:
	cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DTALMERIX_WERROR=ON -DTALMERIX_FUZZ=ON >/dev/null
	cmake --build build-fuzz -j $(JOBS) --target talmerix_fuzzers
	fuzz/run_fuzzers.sh build-fuzz

test-sanitize:
	fuzz/run_sanitized_tests.sh build-sanitize $(JOBS)

clean:
	rm -rf $(BUILD)
