# make run    installs what is missing, builds, starts Pellora on the current display
# make test   installs what is missing, builds with sanitizers, runs every test
# make bench  builds optimised and runs the benchmarks (those that press keys on a display of
#             their own)
# make fuzz   builds the fuzzing harnesses with clang and runs each for FUZZ_SECONDS (not in test)

JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
CMAKE_FLAGS = -G Ninja -Wno-dev

.PHONY: run build test bench fuzz bootstrap format clean

bootstrap:
	@scripts/bootstrap

build: bootstrap
	@cmake -S . -B build $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build build -j $(JOBS)

run: build
	build/Pellora.app/Contents/MacOS/Pellora

test: bootstrap
	@cmake -S . -B build/test $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DPELLORA_TESTS=ON -DPELLORA_SANITIZE=ON >/dev/null
	@cmake --build build/test -j $(JOBS)
	@cd build/test && ctest --output-on-failure -j $(JOBS) --timeout 300

bench: bootstrap
	@cmake -S . -B build/bench $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release -DPELLORA_BENCH=ON >/dev/null
	@cmake --build build/bench -j $(JOBS)
	@for b in build/bench/bench/*_bench; do echo "== $$b"; \
		case $$b in *DisplayBench_bench) scripts/test-session --display "$$b";; *) "$$b";; esac; \
	done

# Each harness starts from its seeds in fuzz/corpus/<harness>/ and keeps what it finds in
# build/fuzz/corpus/<harness>/; an input that fails is saved in build/fuzz/crashes/.
fuzz: bootstrap
	@cmake -S . -B build/fuzz $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DPELLORA_FUZZ=ON >/dev/null
	@cmake --build build/fuzz -j $(JOBS) --target fuzzers
	@mkdir -p build/fuzz/crashes; failed=; \
	for seeds in fuzz/corpus/*/; do \
		harness=$$(basename $$seeds); mkdir -p build/fuzz/corpus/$$harness; \
		echo "== $$harness ($(FUZZ_SECONDS) s)"; \
		ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		build/fuzz/fuzz/$$harness -max_total_time=$(FUZZ_SECONDS) -timeout=20 \
			-rss_limit_mb=4096 -print_final_stats=1 \
			-artifact_prefix=build/fuzz/crashes/$$harness- \
			build/fuzz/corpus/$$harness $$seeds 2>build/fuzz/$$harness.log \
			|| { failed="$$failed $$harness"; tail -n 40 build/fuzz/$$harness.log; }; \
		grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)' build/fuzz/$$harness.log; \
	done; \
	if [ -n "$$failed" ]; then echo "fuzz: failed:$$failed (inputs in build/fuzz/crashes)"; exit 1; fi

format:
	@find src tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
