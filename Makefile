# make run: install what is missing, build, start the program.  make test: the same, then every test.
BUILD ?= build
MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: run test build deps bench bench-deps install package clean

deps:
	@./scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@./$(BUILD)/quindle

# Every test, the ones labelled long (whole matrices of runs in a terminal) among them: they run side by side.
test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The peer benchmark needs ncurses, its terminfo entries and dialog: installed first, then every benchmark runs,
# stopping at the first that fails. QUICK=1 runs each in its short mode (--quick), as CI does.
BENCH_FLAGS = $(if $(QUICK),--quick)
bench: bench-deps build
	@for b in $(BUILD)/bench/*_bench; do \
	  echo "== $$b $(BENCH_FLAGS)"; $$b $(BENCH_FLAGS) || { echo "$$b failed (exit $$?)" >&2; exit 1; }; \
	done

bench-deps:
	@./scripts/install-bench-deps.sh

# The program stripped into $(PREFIX)/games, its manual page, the README with its pictures. PREFIX=/usr/local by
# default; DESTDIR stages the files for a package.
PREFIX ?= /usr/local
install: build
	@cmake --install $(BUILD) --prefix $(PREFIX) --strip

# A Debian package of the same files, in $(BUILD); dpkg-shlibdeps (dpkg-dev) gives its dependencies.
package: build
	@./scripts/install-deps.sh dpkg-dev
	@cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
