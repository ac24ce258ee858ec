# make run    installs what is missing, builds, starts Pellora on the current display
# make test   installs what is missing, builds with sanitizers, runs every test
# make bench  builds optimised and runs the benchmarks

JOBS ?= $(shell nproc)
CMAKE_FLAGS = -G Ninja -Wno-dev

.PHONY: run build test bench bootstrap format clean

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
	@for b in build/bench/bench/*_bench; do echo "== $$b"; "$$b"; done

format:
	@find src tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
