# The two set-up commands: `make` builds dist/, `make test` runs every test.
# Extra CMake settings go through CMAKE_ARGS, for example
#   make CMAKE_ARGS='-DLV_PAYLOAD=/path/to/product.zip'
SHELL := /bin/bash
CMAKE_ARGS ?=
WIN := build/windows
NAT := build/native

.PHONY: all build test bench fuzz try clean screenshots
all: build
	mkdir -p dist
	cp $(WIN)/bin/LumaveraSetup.exe $(WIN)/bin/Desinstaller.exe dist/

build:
	scripts/deps.sh build
	cmake -S . -B $(WIN) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw.cmake -DCMAKE_BUILD_TYPE=MinSizeRel $(CMAKE_ARGS) >/dev/null
	cmake --build $(WIN) --target LumaveraSetup Desinstaller
	cmake -S . -B $(NAT) -G Ninja -DCMAKE_BUILD_TYPE=Debug $(CMAKE_ARGS) >/dev/null
	cmake --build $(NAT)

test: all
	scripts/deps.sh test
	cmake --build $(WIN)
	tests/run.sh

# Benchmarks are not tests: they measure, on this machine, and print a table.
bench: build
	scripts/deps.sh bench
	bench/run.py

fuzz:
	scripts/deps.sh fuzz
	fuzz/run.sh

# The real installer under Wine in a throwaway prefix, its page in a Chromium window (headless
# and clicked through with its proposals when there is no display); then what it installed.
try: build
	scripts/deps.sh test
	cmake --build $(WIN) --target lvstandin_webview
	tests/e2e/try.sh $(WIN)/bin/LumaveraSetup.exe $(WIN)/bin/standin/EmbeddedBrowserWebView.dll

# The installer page's six screens and two dialogs as PNG files in build/screenshots.
screenshots:
	scripts/deps.sh test
	tests/browser/run.sh screenshots build/screenshots

clean:
	rm -rf build dist
