# make run  — install what is missing, build the interface and the host, start the app
# make test — the same set-up, then every test suite (CI runs this)
SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD_TYPE ?= RelWithDebInfo
# `app`, `ui-test` and `e2e-test` share build/app with one configuration, so
# nothing there is compiled twice. Both trees keep line tables only (-g1):
# enough for sanitizer reports and backtraces, and far cheaper to compile and
# link than full debug info.
APP_CONFIG = -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DTERVALON_BUILD_TESTS=OFF '-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG' \
  $(HOST_SETTINGS)

# The release settings (README, "Building a release"), one make variable each,
# from the command line or the environment. A setting both halves read reaches
# the host's CMake cache and the interface's VITE_TERVALON_* variable from the
# same value, so no build can set one half only. Every configure passes every
# setting: CMake keeps a cache value until told otherwise, so a default build
# after a release build must reset them too. Defaults are CMake's.
TERVALON_SERVICE_ORIGIN ?=
TERVALON_CRASH_REPORT_CONFIG ?= {"organization":"","projects":{"tervalon-windows":""}}
TERVALON_DESKTOP_CLIENT_ID ?=
TERVALON_COMMUNITY_CHAT_LINK ?=
TERVALON_DESKTOP_CLIENT_SECRET ?=
TERVALON_DESKTOP_LEGACY_CLIENT_IDS ?=
TERVALON_UPDATE_PUBLIC_KEY ?=
TERVALON_IDENTIFIER ?= app.tervalon.orvessa
TERVALON_GOOGLE_AUTHORIZATION_HOST ?= accounts.google.com
TERVALON_GOOGLE_TOKEN_HOST ?= oauth2.googleapis.com
TERVALON_SERVER_CLIENT_ID ?=
TERVALON_GA4_ID ?=
TERVALON_CLARITY_ID ?=

# A value as one shell word, whatever quotes or spaces it holds.
quoted = '$(subst ','\'',$(1))'
host_setting = -D$(1)=$(call quoted,$($(1)))
HOST_SETTINGS = $(foreach name,TERVALON_SERVICE_ORIGIN TERVALON_CRASH_REPORT_CONFIG TERVALON_DESKTOP_CLIENT_ID \
  TERVALON_COMMUNITY_CHAT_LINK TERVALON_DESKTOP_CLIENT_SECRET TERVALON_DESKTOP_LEGACY_CLIENT_IDS \
  TERVALON_UPDATE_PUBLIC_KEY TERVALON_IDENTIFIER TERVALON_GOOGLE_AUTHORIZATION_HOST TERVALON_GOOGLE_TOKEN_HOST,$(call host_setting,$(name)))
# The interface's names for the same values. Set in the build's environment,
# where they also win over configuration/.env.production.
INTERFACE_SETTINGS = \
  VITE_TERVALON_SERVICE_ORIGIN=$(call quoted,$(TERVALON_SERVICE_ORIGIN)) \
  VITE_TERVALON_CRASH_REPORT_CONFIG=$(call quoted,$(TERVALON_CRASH_REPORT_CONFIG)) \
  VITE_TERVALON_GOOGLE_DESKTOP_CLIENT_ID=$(call quoted,$(TERVALON_DESKTOP_CLIENT_ID)) \
  VITE_TERVALON_COMMUNITY_CHAT_URL=$(call quoted,$(TERVALON_COMMUNITY_CHAT_LINK)) \
  VITE_TERVALON_GOOGLE_SERVER_CLIENT_ID=$(call quoted,$(TERVALON_SERVER_CLIENT_ID)) \
  VITE_TERVALON_GA4_ID=$(call quoted,$(TERVALON_GA4_ID)) \
  VITE_TERVALON_CLARITY_ID=$(call quoted,$(TERVALON_CLARITY_ID))
# The sanitized test tree compiles with Clang where it is installed with its
# sanitizers' runtimes: GCC's undefined-behaviour checks make each file's
# compile half as long again, and the tree took 600 s of a core against 720 s.
# Without Clang the tree builds with the default compiler, as the app's does.
SANITIZING_CLANG = $(shell printf 'int main() {}\n' | clang++ -x c++ -fsanitize=address,undefined -o /dev/null - >/dev/null 2>&1 && echo yes)
TEST_COMPILERS = $(if $(SANITIZING_CLANG),-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
TEST_CONFIG = -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DTERVALON_SANITIZE=ON -DTERVALON_BUILD_APP=OFF $(TEST_COMPILERS)

.PHONY: run test deps npm ui app native-test ui-test e2e-test bench clean \
	native-build test-app-build app-tree-compiled e2e-prepare ui-checks native-suite ui-suite

run: app
	./build/app/tervalon

# Everything the suites need is built side by side first (the two C++ trees,
# the interface, the end-to-end set and the type check have serial stretches
# that leave cores idle; the package installs wait mostly on the network and
# the disk, so the sanitizer tree compiles meanwhile). The native and the
# interface's suites then run side by side: the native run is mostly a few long
# tests waiting on time-outs of their own, which left most cores idle for half
# a minute. The end-to-end files come last, with the machine to themselves.
test:
	$(MAKE) --no-print-directory -j5 --output-sync=target native-build test-app-build e2e-prepare ui-checks
	$(MAKE) --no-print-directory -j2 --output-sync=target native-suite ui-suite
	bash e2e/run --prepared

native-suite:
	$(NATIVE_TESTS)

ui-suite:
	$(UI_TESTS)

deps:
	@bash .ci/install-deps

# npm ci only when the lock file changed since the last install
ui/node_modules/.installed: ui/package-lock.json | deps
	cd ui && npm ci --no-audit --no-fund
	touch $@

e2e/node_modules/.installed: e2e/package-lock.json | deps
	cd e2e && npm ci --no-audit --no-fund
	touch $@

npm: ui/node_modules/.installed e2e/node_modules/.installed

ui: ui/node_modules/.installed
	cd ui && env $(INTERFACE_SETTINGS) npm run --silent build

app: deps ui
	cmake -S . -B build/app $(APP_CONFIG) >/dev/null
	cmake --build build/app -j $(JOBS) --target tervalon

NATIVE_TESTS = cd build/test && ctest --output-on-failure -j $(JOBS)
UI_TESTS = cd ui && TERVALON_STORE_CLI=$(CURDIR)/build/app/native-storage/tervalon-store-cli npm run --silent test
# build/app holds the app and only programs the suites run (test hosts, GTK
# test modules, the store harness). They are built as the tree's one default
# goal: CMake's generated Makefile makes named goals one after another, which
# left all but one core idle for the last 40 s of the build.
BUILD_APP_TREE = cmake --build build/app -j $(JOBS)

native-build: deps
	cmake -S . -B build/test $(TEST_CONFIG) >/dev/null
	cmake --build build/test -j $(JOBS)

native-test: native-build
	$(NATIVE_TESTS)

# The store's contract cases also run against the native store through its
# harness, built in build/app (whose configuration needs the built interface).
ui-test: ui deps ui-checks
	cmake -S . -B build/app $(APP_CONFIG) >/dev/null
	cmake --build build/app -j $(JOBS) --target tervalon-store-cli
	$(UI_TESTS)

# The type check and the import cycle checks.
ui-checks: ui/node_modules/.installed
	cd ui && npm run --silent typecheck && npm run --silent cycles

# The test hosts and GTK test modules are built beside the app; e2e/run
# prepares the documents, bundles and interface builds, then runs the files
# side by side.
e2e-test: app e2e/node_modules/.installed
	$(BUILD_APP_TREE)
	bash e2e/run

# Every build/app target the suites use. What does not need the built
# interface compiles while the interface builds; the rest follows it.
test-app-build: app-tree-compiled ui
	$(BUILD_APP_TREE)

app-tree-compiled: deps
	cmake -S . -B build/app $(APP_CONFIG) >/dev/null
	cmake --build build/app -j $(JOBS) --target tervalon-compiled

# The interface builds it makes copy ui/public, which the interface's own build fills.
e2e-prepare: ui e2e/node_modules/.installed
	cd e2e && node prepare.mjs

bench: app
	bash bench/run

clean:
	rm -rf build ui/dist
