BUILD ?= build
# The builds' own progress without every sub-make's "Entering directory" and "Leaving directory".
MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release
# Only where the project checks itself: the tests, and warnings as errors.
CHECK_FLAGS = -DTALMERIX_TESTS=ON -DTALMERIX_WERROR=ON
PREFIX ?= /usr/local
CONFIGURE = cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DCMAKE_INSTALL_PREFIX=$(PREFIX)
# The ARM systems, each cross-built with Debian's compiler: arm64, and armhf for Raspberry Pi
# OS 32-bit.
ARM64_BUILD ?= build-arm64
ARMHF_BUILD ?= build-armhf
arm_build_arm64 = $(ARM64_BUILD)
arm_build_armhf = $(ARMHF_BUILD)
arm_target_arm64 = aarch64-linux-gnu
arm_target_armhf = arm-linux-gnueabihf
arm_toolchain_arm64 = -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
arm_toolchain_armhf = -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
# $(call need_cross_compiler,SYSTEM): without Debian's cross compiler, one line that names its
# package, before CMake's errors about it and about an unrelated build program.
need_cross_compiler = @command -v $(arm_target_$(1))-g++ >/dev/null || \
	{ echo "the $(1) build needs $(arm_target_$(1))-g++: sudo apt-get install g++-$(arm_target_$(1))" >&2; \
	exit 1; }
# amd64, or an ARM system for the cross build of make package and make test-package.
ARCH ?= amd64
ifeq ($(ARCH),amd64)
PACKAGE_BUILD ?= build-package
else ifneq ($(filter arm64 armhf,$(ARCH)),)
PACKAGE_BUILD ?= build-package-$(ARCH)
PACKAGE_TOOLCHAIN = $(arm_toolchain_$(ARCH))
else
$(error ARCH is amd64, arm64 or armhf, not $(ARCH))
endif
# File times in the package are those of the last commit, so a commit gives the same bytes.
ifndef SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH := $(shell git log -1 --format=%ct 2>/dev/null)
endif
ifneq ($(SOURCE_DATE_EPOCH),)
export SOURCE_DATE_EPOCH
endif

.PHONY: all build demo test install uninstall package test-package test-tree lint clean bench fuzz \
	test-sanitize test-faults windows test-windows windows-zip arm64 test-arm64 armhf test-armhf

all: build

# Without the tests, whatever an earlier make test left in the build folder's cache: a make
# test that failed for want of GoogleTest must not fail make and make demo too.
build:
	$(CONFIGURE) -DTALMERIX_TESTS=OFF >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	@tools/show_demo.sh $(BUILD)

test:
	$(CONFIGURE) $(CHECK_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	@# The skipped tests' reasons also after a failure.
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS); status=$$?; \
		cd $(CURDIR) && tools/report_skipped_tests.sh $(BUILD) && exit $$status

# From the build when it is built for PREFIX, which is compiled in; see the script.
install:
	DESTDIR="$(DESTDIR)" tools/install_build.sh $(BUILD) $(PREFIX) $(JOBS) $(CMAKE_FLAGS)

uninstall:
	DESTDIR="$(DESTDIR)" cmake -DMANIFEST=$(BUILD)/install_manifest.txt -P cmake/RemoveInstalled.cmake

# A Debian package of the install layout under /usr: $(PACKAGE_BUILD)/talmerix_VERSION_ARCH.deb
package:
ifneq ($(ARCH),amd64)
	$(call need_cross_compiler,$(ARCH))
endif
	cmake -S . -B $(PACKAGE_BUILD) $(PACKAGE_TOOLCHAIN) $(CMAKE_FLAGS) -DCMAKE_INSTALL_PREFIX=/usr \
		-DTALMERIX_DEBIAN_LAYOUT=ON -DTALMERIX_TESTS=OFF >/dev/null
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack

# clang-format and clang-tidy (.clang-tidy) over the sources, the tests' build for the latter.
lint:
	$(CONFIGURE) $(CHECK_FLAGS) >/dev/null
	tools/run_lint.sh $(BUILD) $(JOBS)

# The second package, built from scratch beside the first, must have the same bytes.
test-package: package
	rm -rf $(PACKAGE_BUILD)-again
	$(MAKE) package PACKAGE_BUILD=$(PACKAGE_BUILD)-again >/dev/null
	tests/package/check_package.sh $(PACKAGE_BUILD) $(ARCH) $(PACKAGE_BUILD)-again

# In a copy of this tree that belongs to a second account: the superuser's make install before
# and after the user's build, and make demo piped. Skipped unless run as root.
test-tree:
	JOBS=$(JOBS) tests/tree/check_user_tree.sh

BENCH_DATA ?= $(BUILD)/bench-data

# Needs python3 and, for the row of the untuned conversion, git; see the README.
bench:
	$(CONFIGURE) -DTALMERIX_BENCH=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target talmerix talmerix-cmd talmerix_bench
	$(BUILD)/bench/talmerix_bench --benchmark_min_time=0.05
	TALMERIX_BUILD=$(BUILD) BENCH_DATA=$(abspath $(BENCH_DATA)) bench/run_bench.sh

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
	$(MAKE) windows-zip
	tests/windows/check_windows_zip.sh $(WINDOWS_BUILD)

# talmerix-VERSION-windows-x64.zip: the program, the licence and the manual as text.
windows-zip: windows
	tools/windows_zip.sh $(WINDOWS_BUILD)

# Both programs for an ARM system, statically, with Debian's cross compiler.
arm64 armhf:
	$(call need_cross_compiler,$@)
	cmake -S . -B $(arm_build_$@) $(arm_toolchain_$@) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(arm_build_$@) -j $(JOBS) --target talmerix talmerix-cmd

# Under qemu-user-static: the unit tests of the code that needs no system, then whole runs
# against the x86-64 build's.
test-arm64 test-armhf: test-%: build
	$(call need_cross_compiler,$*)
	cmake -S . -B $(arm_build_$*) $(arm_toolchain_$*) $(CMAKE_FLAGS) $(CHECK_FLAGS) >/dev/null
	cmake --build $(arm_build_$*) -j $(JOBS) --target talmerix talmerix-cmd \
		test_conversion test_console test_run
	cd $(arm_build_$*) && ctest --output-on-failure -j $(JOBS) -R '^test_(conversion|console|run)$$'
	tests/arm/check_arm.sh $* $(arm_build_$*) $(BUILD)

# Every build folder the targets make: by default each is build or build-something (the bench's
# data is under build/), and any of them moved by its variable goes too.
clean:
	rm -rf $(sort build build-* $(BUILD) $(BUILD)-* $(PACKAGE_BUILD) $(PACKAGE_BUILD)-again \
		$(WINDOWS_BUILD) $(ARM64_BUILD) $(ARMHF_BUILD))
