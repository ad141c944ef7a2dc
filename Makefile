# Two entry points: `make run` and `make test`. Both install what they need first.
# `make run ROM=path/to/game.sfc` runs another ROM.
JOBS ?= $(shell nproc)
# Tests run twice as many at a time as there are cores: many of them spend
# their time waiting on a paced game, a window or another process.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 2 )))
ROM ?=
RELEASE_DIR := build/release
CHECK_DIR := build/check
FUZZ_SECONDS ?= 60

.PHONY: setup release check run test bench fuzz clean

setup:
	@sh scripts/setup

$(RELEASE_DIR)/build.ninja:
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release

# The sanitizer build is clang's, and the libFuzzer targets are built in it
# from its own libraries.
$(CHECK_DIR)/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(CHECK_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Check -DTESSERA_FUZZ=ON

release: setup $(RELEASE_DIR)/build.ninja
	cmake --build $(RELEASE_DIR) -j $(JOBS)

check: setup $(CHECK_DIR)/build.ninja
	cmake --build $(CHECK_DIR) -j $(JOBS)

# Only the program, with the demo ROM and the example mod package beside it.
run: setup $(RELEASE_DIR)/build.ninja
	cmake --build $(RELEASE_DIR) --target tessera -j $(JOBS)
	$(RELEASE_DIR)/title/tessera $(if $(ROM),"$(ROM)")

# BASELINE=<build dir> holds the program's CPU time against another build.
BASELINE ?=
bench: release
	@for b in $(RELEASE_DIR)/bench/bench_*; do echo "== $$b"; $$b; done
	@echo "== bench/desktop_program.sh"; sh bench/desktop_program.sh $(RELEASE_DIR)
	@echo "== bench/audio_gaps.sh"; sh bench/audio_gaps.sh $(RELEASE_DIR)
	@echo "== bench/sa1_speed_test.sh"; sh bench/sa1_speed_test.sh $(RELEASE_DIR)
	@echo "== bench/program_cpu_time.sh"; BASELINE=$(BASELINE) sh bench/program_cpu_time.sh $(RELEASE_DIR)

test: release check
	cd $(RELEASE_DIR) && ctest --output-on-failure -j $(TEST_JOBS)
	cd $(CHECK_DIR) && ctest --output-on-failure -j $(TEST_JOBS)

# The libFuzzer targets of the sanitizer build; each runs FUZZ_SECONDS.
fuzz: setup $(CHECK_DIR)/build.ninja
	cmake --build $(CHECK_DIR) --target tessera_fuzz -j $(JOBS)
	sh tests/fuzz/run_fuzzers.sh $(CHECK_DIR) $(FUZZ_SECONDS) $(JOBS)

# Keeps the player's files beside the program (scripts/clean).
clean:
	@sh scripts/clean
