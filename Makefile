# The two commands a newcomer needs: `make run` and `make test`. Each sets itself up.
BUILD      ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS       ?= 2
NODE_TEST  := node --test --test-reporter=spec

.PHONY: deps bundle build run demo package test test-native test-ui test-browser test-desktop test-package bench fuzz clean
.PHONY: asan tsan soak test-soak memory-run

deps:
	@bash scripts/deps.sh

# The page's cryptography is one generated ES module; the executable embeds it. CMake bundles
# the start-up modules itself (scripts/bundle-page.mjs) whenever a page file changes.
bundle: deps
	@if [ -f ui/crypto/entry.js ]; then npm run -s build:crypto; fi

build: bundle
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build $(BUILD) -j$(JOBS)

run: build
	./$(BUILD)/ovrel-desktop

# The installable .deb (build/ovrel-desktop_<version>_<arch>.deb): the app, its desktop entry,
# metainfo and icons; dependencies from the libraries it links.
package: build
	cd $(BUILD) && cpack -G DEB

# The app against a local test network on 127.0.0.1, with its own data folder (build/demo).
demo: build
	@BUILD=$(BUILD) bash scripts/devnet-demo.sh

test: build
	$(MAKE) --no-print-directory test-native test-ui test-browser test-desktop test-package test-soak

test-native:
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

# The page's version module is written by CMake's configure step; the page tests need it
# without a full build.
ui/core/version.js: CMakeLists.txt ui/core/version.js.in
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	@touch $@

test-ui: ui/core/version.js
	@files=$$(find tests/ui -name '*.test.js' | sort); \
	if [ -n "$$files" ]; then $(NODE_TEST) $$files; else echo "no page-logic tests yet"; fi

test-browser: ui/core/version.js
	@files=$$(find tests/browser -name '*.test.js' | sort); \
	if [ -n "$$files" ]; then $(NODE_TEST) --test-concurrency=1 $$files; else echo "no browser tests yet"; fi

# The real binary under a virtual X server, driven by WebKitWebDriver.
test-desktop:
	@files=$$(find tests/desktop -name '*.test.js' | sort); \
	if [ -n "$$files" ]; then OVREL_BINARY=$(CURDIR)/$(BUILD)/ovrel-desktop xvfb-run -a -s '-screen 0 1280x1024x24' $(NODE_TEST) --test-concurrency=1 $$files; else echo "no desktop tests yet"; fi

# The package as a system meets it: contents, validators, and the unpacked executable under Xvfb.
test-package: package
	OVREL_BUILD=$(BUILD) xvfb-run -a -s '-screen 0 1280x1024x24' $(NODE_TEST) --test-concurrency=1 tests/package/*.test.js

# Two hours with everything on, the private memory of every process each minute (bench/README.md).
memory-run: build
	node bench/memory-run.js

bench: build
	@for b in bench/*.bench.js bench/*.bench.sh; do [ -e "$$b" ] || continue; echo "== $$b"; case $$b in *.js) node $$b;; *.sh) bash $$b;; esac; done

# The bridge's random-call test at length: 100,000 calls instead of the test run's few thousand.
fuzz: build
	OVREL_FUZZ_CALLS=100000 ./$(BUILD)/native_tests --gtest_filter='BridgeFuzz.*'

# Sanitizer builds of the app and the native tests, each in a folder of its own: address and
# undefined behaviour (build-asan/), threads (build-tsan/). Their runtime options and the
# system-library suppressions are in tests/soak/.
SAN_TARGETS ?= ovrel-desktop native_tests
asan: bundle
	nice cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DOVREL_SANITIZE=address
	nice cmake --build build-asan -j$(JOBS) --target $(SAN_TARGETS)

tsan: bundle
	nice cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DOVREL_SANITIZE=thread
	nice cmake --build build-tsan -j$(JOBS) --target $(SAN_TARGETS)

# The app driven for SOAK_MINUTES against the local test network with everything switched on
# (tests/soak/soak.js); SOAK_BUILD picks the build whose app runs (build-asan, build-tsan). Not
# part of `make test`, apart from the short sanitizer run below. Core files are kept.
SOAK_BUILD   ?= $(BUILD)
SOAK_MINUTES ?= 30
soak: build
	ulimit -c unlimited 2>/dev/null || true; \
	SOAK_BUILD=$(SOAK_BUILD) SOAK_MINUTES=$(SOAK_MINUTES) xvfb-run -a -s '-screen 0 1280x1024x24' node tests/soak/soak.js

# Three minutes of the soak under AddressSanitizer and UndefinedBehaviorSanitizer; only the app
# is built with them here.
test-soak:
	$(MAKE) --no-print-directory asan SAN_TARGETS=ovrel-desktop
	$(NODE_TEST) tests/soak/*.test.js
	$(MAKE) --no-print-directory soak SOAK_BUILD=build-asan SOAK_MINUTES=3

# The real window at 1400×900, 1024×700 and 800×600 (Dashboard, Wallet, Mining), as PNGs in
# $(BUILD)/screenshots/ for a person to look at; live figures from the local test network.
.PHONY: screenshots
screenshots: build
	xvfb-run -a -s '-screen 0 1400x900x24' node scripts/screenshots.mjs

clean:
	rm -rf $(BUILD) ui/crypto-bundle.js
