#!/usr/bin/env bash
# Sets up, builds and starts the updater from build/bin, where the sample update file lies beside it:
# the real program when a controller is attached, else the demo on a simulated controller.
# VLX_SKIP_SETUP=1 skips the package installation.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${VLX_SKIP_SETUP:-0}" != 1 ]; then
  ./scripts/setup.sh
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Only what this script may start (the sample update file comes with it), not the tests.
cmake --build build -j "$(nproc)" --target VLXUpdateProgram VLXUpdateDemo vlx_sample_update_file

# With a VLX-KT40 plugged in, the real program; otherwise the demo, in which a simulated
# controller plugs itself in shortly after start.
if compgen -G "/sys/bus/hid/devices/*:2B73:003B.*" >/dev/null; then
  exec ./build/bin/VLXUpdateProgram
fi
echo "No VLX-KT40 attached: starting the demo with a simulated controller."
exec ./build/bin/VLXUpdateDemo
