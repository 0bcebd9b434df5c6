# The two set-up commands: `make` builds dist/, `make test` runs every test.
# Extra CMake settings go through CMAKE_ARGS, for example
#   make CMAKE_ARGS='-DLV_PAYLOAD=/path/to/product.zip'
SHELL := /bin/bash
CMAKE_ARGS ?=
WIN := build/windows
NAT := build/native
# CMAKE_ARGS as given, quotes and '$' included, for the shell to split: make neither expands
# it nor tests it inside the shell's own quotes, where a quoted space would break the test.
ARGS = $(value CMAKE_ARGS)
PROGRAMS := LumaveraSetup.exe Desinstaller.exe

# configure DIR ARGS...: a build folder's first configuration with ARGS; afterwards CMake
# re-configures by itself when a CMakeLists.txt changes, and only CMAKE_ARGS are passed again
# (the toolchain and generator are fixed at the first, and CMake warns about them once set).
# A first configuration that failed left a cache but no build.ninja: it is made again in full.
configure = if [ -f $(1)/build.ninja ]; then \
	  $(if $(strip $(ARGS)),cmake -S . -B $(1) $(ARGS) >/dev/null;,:;) \
	else cmake -S . -B $(1) -G Ninja $(2) $(ARGS) >/dev/null; fi

.PHONY: all build test powershell bench fuzz fuzz-coverage try clean screenshots
all: build
	mkdir -p dist
	cp $(WIN)/bin/LumaveraSetup.exe $(WIN)/bin/Desinstaller.exe $(WIN)/bin/THIRD-PARTY-NOTICES.txt dist/

# What dist/ needs: the two executables and the third-party notices that travel with them.
# The payload's check is the installer's own code built natively, so it comes first; its
# warnings are shown once, at the end. Until the build succeeds, dist/ holds neither program;
# a setting given takes both from build/windows/bin too (a new payload, see
# tools/pack-payload.py): a refused build leaves none to be shipped.
build:
	rm -f $(addprefix dist/,$(PROGRAMS))
	$(if $(strip $(ARGS)),rm -f $(addprefix $(WIN)/bin/,$(PROGRAMS)))
	scripts/deps.sh build
	@$(call configure,$(NAT),-DCMAKE_BUILD_TYPE=Debug)
	cmake --build $(NAT) --target lvpaycheck
	@$(call configure,$(WIN),-DCMAKE_TOOLCHAIN_FILE=cmake/mingw.cmake -DCMAKE_BUILD_TYPE=MinSizeRel)
	cmake --build $(WIN) --target LumaveraSetup Desinstaller lvnotices
	@cat $(WIN)/setup/payload/payload.warnings 2>/dev/null || true

# The test programs: the Windows ones, with the product's own configuration, are built here; the
# native ones, under sanitizers, by tests/run.sh while the Windows tests run.
test: powershell all
	scripts/deps.sh test
	@$(call configure,$(NAT),-DCMAKE_BUILD_TYPE=Debug)
	cmake --build $(WIN)
	tests/run.sh

# PowerShell 7 (a .NET tool from NuGet) before anything else: a machine without the .NET SDK
# stops here, at once, saying so.
powershell:
	scripts/deps.sh powershell

# Benchmarks are not tests: they measure, on this machine, and print a table.
bench: build
	scripts/deps.sh bench
	bench/run.py

fuzz:
	scripts/deps.sh fuzz
	fuzz/run.sh

# Where the fuzzers' inputs go: the corpora replayed with source coverage, per-file lines.
fuzz-coverage:
	scripts/deps.sh fuzz
	fuzz/coverage.sh

# The real installer under Wine in a throwaway prefix, its page in a Chromium window (headless
# and clicked through with its proposals when there is no display); then what it installed.
try: build
	scripts/deps.sh test
	cmake --build $(WIN) --target lvstandin_webview
	tests/e2e/try.sh $(WIN)/bin/LumaveraSetup.exe $(WIN)/bin/standin/EmbeddedBrowserWebView.dll

# The installer page's six screens, two dialogs and a focused control as PNG files in
# build/screenshots, then the page at 150 % text size, in a light and a dark contrast theme, and
# at 175 to 225 % text size (the terms, a failed run, the progress and the finish).
screenshots:
	scripts/deps.sh test
	tests/browser/run.sh screenshots build/screenshots

clean:
	rm -rf build dist
