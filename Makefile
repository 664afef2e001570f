# Top-level commands: make test, make run, make bench, make fuzz, make docs.
BUILD_TEST  ?= build/test
BUILD_REL   ?= build/release
BUILD_FUZZ  ?= build/fuzz
JOBS        ?= $(shell nproc)
FUZZ_SECONDS ?= 60

.PHONY: all test run bench fuzz docs build-test build-release clean

all: build-release

build-test:
	./scripts/install-deps.sh test
	cmake -S . -B $(BUILD_TEST) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDBF_SANITIZE=ON -DDBF_TESTS=ON
	cmake --build $(BUILD_TEST) -j $(JOBS)

test: build-test
	cd $(BUILD_TEST) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

build-release:
	cmake -S . -B $(BUILD_REL) -G Ninja -DCMAKE_BUILD_TYPE=Release -DDBF_TESTS=OFF -DDBF_BENCH=$(BENCH)
	cmake --build $(BUILD_REL) -j $(JOBS)

run:
	./scripts/install-deps.sh run
	$(MAKE) build-release BENCH=OFF
	./scripts/install.sh --start $(BUILD_REL)

bench:
	./scripts/install-deps.sh bench
	$(MAKE) build-release BENCH=ON
	./scripts/run-benchmarks.sh $(BUILD_REL)

fuzz:
	./scripts/install-deps.sh fuzz
	CXX=clang++ cmake -S . -B $(BUILD_FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDBF_FUZZ=ON -DDBF_TESTS=OFF -DDBF_GUI=OFF
	cmake --build $(BUILD_FUZZ) -j $(JOBS)
	./scripts/run-fuzzers.sh $(BUILD_FUZZ) $(FUZZ_SECONDS)

# The API reference from the header comments (build/docs/html/index.html),
# and how many public members still lack a comment.
docs:
	./scripts/install-deps.sh docs
	mkdir -p build/docs
	doxygen docs/Doxyfile
	@echo "API reference: build/docs/html/index.html"
	@echo "$$(grep -c 'is not documented' build/docs/warnings.txt) public members without documentation; $$(grep -c 'warning' build/docs/warnings.txt) warnings in all (build/docs/warnings.txt)"

clean:
	rm -rf build
