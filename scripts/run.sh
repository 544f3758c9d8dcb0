#!/usr/bin/env bash
# Sets up, builds and starts the updater from build/bin, where the sample update file lies beside it.
# VLX_SKIP_SETUP=1 skips the package installation.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${VLX_SKIP_SETUP:-0}" != 1 ]; then
  ./scripts/setup.sh
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
exec ./build/bin/VLXUpdateProgram
