#!/usr/bin/env bash
# Builds the program and takes the pictures of docs/guide.md into docs/images/, offscreen,
# from a fixed capture file and fixed side files.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target serscope_screenshots
LC_ALL=C.UTF-8 build/tools/screenshots/serscope_screenshots docs/images
