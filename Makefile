# Trivalon: `make run` and `make test` each install what they need, build, then run.
BUILD ?= build
SAN_BUILD ?= build-san
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test test-fast test-san test-tsan fuzz bench package install format clean

all: build

deps:
	@bash scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

configure: $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: deps build
	cd $(BUILD)/run && ../trivalon --read sample.pcap --loop

# Every test: the normal build, the ASan+UBSan build, the ThreadSanitizer build of the threaded
# tests, and short fuzz runs.
test: deps
	$(MAKE) test-fast
	$(MAKE) test-tsan
	$(MAKE) fuzz
	$(MAKE) test-san

test-fast: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-san:
	cmake -S . -B $(SAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTRIVALON_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) -LE nosan

test-tsan:
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRIVALON_TSAN=ON $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) -L threads

fuzz:
	@if [ -f tests/fuzz/CMakeLists.txt ]; then \
	  CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRIVALON_FUZZ=ON $(CMAKE_FLAGS) && \
	  cmake --build $(FUZZ_BUILD) -j $(JOBS) && \
	  cd $(FUZZ_BUILD) && ctest --output-on-failure -L fuzz; \
	else echo "fuzz: no fuzz targets yet"; fi

bench: build
	cmake --build $(BUILD) --target bench
	bash bench/scaling.sh $(BUILD)
	bash bench/metrics.sh $(BUILD)
	taskset -c $${BENCH_CPU:-0} $(BUILD)/bench/map_bench --benchmark_repetitions=5 \
	  --benchmark_report_aggregates_only=true
	taskset -c $${BENCH_CPU:-0} $(BUILD)/bench/list_bench --benchmark_repetitions=5 \
	  --benchmark_report_aggregates_only=true

	taskset -c $${BENCH_CPU:-0} $(BUILD)/bench/report_bench --benchmark_repetitions=5 \
	  --benchmark_report_aggregates_only=true
	QT_QPA_PLATFORM=offscreen $(BUILD)/tests/gui/test_gui_responsiveness
	bash bench/startup.sh $(BUILD)

# The Debian package, into $(BUILD)/package/.
package: deps build
	cd $(BUILD) && cpack -G DEB

# Installs into PREFIX (default ~/.local).
install: build
	cmake --install $(BUILD) --prefix $${PREFIX:-$$HOME/.local}

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
