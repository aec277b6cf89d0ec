# The entry points of the README: `make sample`, `make test` and `make speed`.
JOBS ?= $(shell nproc)
SAMPLE_BUILD := build/release
TEST_BUILD := build/test
WINDOWS_BUILD := build/test-windows

.PHONY: setup sample test speed

setup:
	scripts/setup

sample: setup
	cmake -S . -B $(SAMPLE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DZAV_BUILD_TESTS=OFF
	cmake --build $(SAMPLE_BUILD) -j $(JOBS)
	scripts/run-sample $(SAMPLE_BUILD)

test: setup
	cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZAV_SANITIZE=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)
	ctest --test-dir $(TEST_BUILD) --output-on-failure -j $(JOBS)
	scripts/windows-tests $(WINDOWS_BUILD) $(JOBS)

speed: setup
	cmake -S . -B $(SAMPLE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DZAV_BUILD_TESTS=OFF
	cmake --build $(SAMPLE_BUILD) -j $(JOBS) --target speed_bench
	$(SAMPLE_BUILD)/bench/speed_bench
