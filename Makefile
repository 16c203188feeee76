# Wastrix developer commands.
#   make test   build with AddressSanitizer and UndefinedBehaviorSanitizer, each unit also
#               compiled on its own, every warning an error; run every test
#   make bench  build Release, run the benchmarks
#   make run    build Release, start the program
#   make package  build Release, make the Debian package in build/release, check it with lintian
#   make format   put every C++ file the repository tracks into the project's format

JOBS ?= $(shell nproc)
TEST_DIR := build/test
RELEASE_DIR := build/release
CMAKE_GEN := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: test bench run package format deps clean

deps:
	tools/install-deps

test: deps
	cmake -S . -B $(TEST_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=None -DWASTRIX_SANITIZE=ON -DWASTRIX_BENCH=OFF \
	  -DWASTRIX_WERROR=ON -DWASTRIX_UNIT_CHECK=ON
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 300

$(RELEASE_DIR)/build.ninja $(RELEASE_DIR)/Makefile: deps
	cmake -S . -B $(RELEASE_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DWASTRIX_TESTS=OFF

bench: deps
	cmake -S . -B $(RELEASE_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DWASTRIX_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target benchmarks
	tools/run-benchmarks $(RELEASE_DIR)/bench

run: deps
	cmake -S . -B $(RELEASE_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DWASTRIX_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target Wastrix
	tools/run-program $(RELEASE_DIR)

package: deps
	cmake -S . -B $(RELEASE_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DWASTRIX_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target Wastrix
	cd $(RELEASE_DIR) && cpack -G DEB
	tools/lint-package "$$(ls -t $(RELEASE_DIR)/wastrix_*.deb | head -n 1)"

format:
	git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format -i --style=file

clean:
	rm -rf build
