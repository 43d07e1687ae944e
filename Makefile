BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release
# Only where the project checks itself: the tests, and warnings as errors.
CHECK_FLAGS = -DTALMERIX_TESTS=ON -DTALMERIX_WERROR=ON
PREFIX ?= /usr/local
PACKAGE_BUILD ?= build-package

.PHONY: all build demo test install uninstall package test-package lint clean bench fuzz test-sanitize \
	test-faults windows test-windows

all: build

build:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	rm -rf $(BUILD)/demo && mkdir -p $(BUILD)/demo
	cp examples/NODELIST.BBS $(BUILD)/demo/NODELIST.BBS
	$(BUILD)/src/talmerix -C $(BUILD)/demo
	@echo
	@iconv -f CP437 -t UTF-8 $(BUILD)/demo/TALMERIX.BBS | tr -d '\r'

test:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) $(CHECK_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The program looks for its interpreter under the prefix it was built for, so the prefix is
# part of the build.
install:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD)

uninstall:
	DESTDIR="$(DESTDIR)" cmake --build $(BUILD) --target uninstall

# A Debian package of the install layout under /usr: $(PACKAGE_BUILD)/talmerix_VERSION_amd64.deb
package:
	cmake -S . -B $(PACKAGE_BUILD) $(CMAKE_FLAGS) -DCMAKE_INSTALL_PREFIX=/usr \
		-DTALMERIX_DEBIAN_LAYOUT=ON >/dev/null
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack

# clang-format and clang-tidy (.clang-tidy) over the sources, the tests' build for the latter.
lint:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) $(CHECK_FLAGS) >/dev/null
	tools/run_lint.sh $(BUILD) $(JOBS)

test-package: package
	tests/package/check_package.sh $(PACKAGE_BUILD)

bench:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DTALMERIX_BENCH=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target talmerix talmerix-cmd talmerix_bench
	$(BUILD)/bench/talmerix_bench --benchmark_min_time=0.05
	TALMERIX_BUILD=$(BUILD) bench/run_bench.sh

fuzz:
	cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		$(CHECK_FLAGS) -DTALMERIX_FUZZ=ON >/dev/null
	cmake --build build-fuzz -j $(JOBS) --target talmerix_fuzzers
	fuzz/run_fuzzers.sh build-fuzz

test-sanitize:
	fuzz/run_sanitized_tests.sh build-sanitize $(JOBS)

# Every system call of both programs failed in turn under strace; needs strace and tmux.
test-faults: build
	tests/faults/fault_sweep.py --build $(BUILD) --jobs $(JOBS)

WINDOWS_BUILD ?= build-windows

WINDOWS_TOOLCHAIN = -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake

windows:
	cmake -S . -B $(WINDOWS_BUILD) $(WINDOWS_TOOLCHAIN) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The cross-built tests under wine, then the Linux build's test_wine, which runs talmerix.exe
# under wine beside the Linux program.
test-windows:
	cmake -S . -B $(WINDOWS_BUILD) $(WINDOWS_TOOLCHAIN) $(CMAKE_FLAGS) $(CHECK_FLAGS) >/dev/null
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) $(CHECK_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target test_wine
	tests/run_windows_tests.sh $(WINDOWS_BUILD) $(JOBS) $(BUILD)/tests/test_wine

clean:
	rm -rf $(BUILD) $(PACKAGE_BUILD) $(WINDOWS_BUILD)
