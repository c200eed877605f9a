# The two everyday commands: `make test` and `make run`.
#
# Under CI=true, `make test` builds once, in build-asan, with AddressSanitizer and UndefinedBehaviorSanitizer and
# warnings as errors, compiles the benchmarks (never runs them) and runs every test there. Without CI it is the
# plain build a user runs (`make test-asan` is the sanitized run of the same tests).
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?=
ifeq ($(CI),true)
BUILD ?= build-asan
CMAKE_FLAGS += -DWVF_WERROR=ON -DWVF_SANITIZE=ON -DWVF_BENCH=ON
endif
BUILD ?= build

.PHONY: deps configure build test run demo test-asan bench clean screenshots

deps:
	@bash scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 1200

run: build
	@bash scripts/run-fresh $(BUILD)/src/app/winvirfree

# A simulated controller on loopback TCP and winvirfree pointed at it: click "Acquisizione Dati".
demo: build
	@bash scripts/run-demo $(BUILD)

test-asan:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="$(CMAKE_FLAGS) -DWVF_SANITIZE=ON -DWVF_BENCH=OFF"

# PNGs of every window, grabbed offscreen, for a look at the layout (not part of the tests).
screenshots: build
	QT_QPA_PLATFORM=offscreen $(BUILD)/tests/app/app_screenshots $(BUILD)/screenshots
	QT_QPA_PLATFORM=offscreen $(BUILD)/tests/companion/companion_screenshots $(BUILD)/screenshots

bench: build
	@for b in $(BUILD)/bench/*_bench; do $$b; done

clean:
	rm -rf $(BUILD) build-asan
