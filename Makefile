# Entry points: `make test` runs the whole suite in the default and ASan+UBSan builds,
# then the concurrency tests under TSan.
.PHONY: test bootstrap build-% test-% bench clean

JOBS ?= $(shell nproc)

test: bootstrap test-default test-asan test-tsan

bootstrap:
	@scripts/bootstrap

build-%: bootstrap
	cmake --preset $*
	cmake --build --preset $* -j $(JOBS)

test-%: build-%
	ctest --preset $*

bench: build-default
	@for b in build/default/bench/*_bench; do $$b; done

clean:
	rm -rf build
