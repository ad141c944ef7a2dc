# Two entry points: `make run` and `make test`. Both install what they need first.
JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
CHECK_DIR := build/check

.PHONY: setup release check run test bench clean

setup:
	@sh scripts/setup

$(RELEASE_DIR)/build.ninja:
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release

$(CHECK_DIR)/build.ninja:
	cmake -S . -B $(CHECK_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Check

release: setup $(RELEASE_DIR)/build.ninja
	cmake --build $(RELEASE_DIR) -j $(JOBS)

check: setup $(CHECK_DIR)/build.ninja
	cmake --build $(CHECK_DIR) -j $(JOBS)

run: release
	$(RELEASE_DIR)/title/tessera

bench: release
	@for b in $(RELEASE_DIR)/bench/bench_*; do echo "== $$b"; $$b; done
	@echo "== bench/desktop_program.sh"; sh bench/desktop_program.sh $(RELEASE_DIR)

test: release check
	cd $(RELEASE_DIR) && ctest --output-on-failure -j $(JOBS)
	cd $(CHECK_DIR) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf build
