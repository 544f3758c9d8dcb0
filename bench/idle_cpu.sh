#!/usr/bin/env bash
# How much CPU the program and the demo use while they sit on the language screen with nothing
# happening: the clock ticks (utime + stime of /proc/PID/stat) spent over a window of 10 s that
# starts a few seconds after launch, each program under an X server and window manager of its
# own. With VLX_IDLE_TIMERS=1 it also lists the JUCE timers running at that moment, by class and
# period (needs gdb and a build with debug information).
#
#   bench/idle_cpu.sh [BUILD_DIR]      (default: build)
#
# Both programs take the machine-wide single-instance lock, so the runs hold /tmp/vlx-x11.lock
# as the X tests do. A figure, not a test: the ticks depend on the machine and its load.
set -euo pipefail
cd "$(dirname "$0")/.."

settle=${VLX_IDLE_SETTLE:-4}
window=${VLX_IDLE_WINDOW:-10}

if [ "${1:-}" != --inside ]; then
  build=${1:-build}
  exec flock /tmp/vlx-x11.lock tests/x11/with-x.sh "$0" --inside "$build"
fi
build=$2

ticks() { # pid
  awk '{ print $14 + $15 }' "/proc/$1/stat"
}

# The timers in JUCE's timer thread's queue: "10 ms juce::LinuxComponentPeer::LinuxVBlankManager".
running_timers() { # pid
  local script
  script=$(mktemp)
  cat >"$script" <<'GDB'
set $q = 'juce::Timer::TimerThread::instance'->timers
set $n = $q._M_impl._M_finish - $q._M_impl._M_start
set $i = 0
while $i < $n
  printf "%d ms ", $q._M_impl._M_start[$i].timer->timerPeriodMs
  info symbol *(void**) $q._M_impl._M_start[$i].timer
  set $i = $i + 1
end
GDB
  gdb -q -batch -p "$1" -x "$script" 2>/dev/null |
    sed -n 's/^\([0-9]* ms\) vtable for \(.*\) + [0-9]* in section.*/    \1 \2/p' || true
  rm -f "$script"
}

status=0
for program in VLXUpdateProgram VLXUpdateDemo; do
  "$build/bin/$program" >/dev/null 2>&1 &
  pid=$!
  sleep "$settle"
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "$program: ended before it could be measured" >&2
    status=1
    continue
  fi
  before=$(ticks "$pid")
  sleep "$window"
  after=$(ticks "$pid")
  echo "$program: $((after - before)) clock ticks in ${window} s on the language screen ($(getconf CLK_TCK) a second)"
  if [ "${VLX_IDLE_TIMERS:-0}" = 1 ]; then
    echo "  JUCE timers running:"
    running_timers "$pid"
  fi
  kill "$pid"
  wait "$pid" 2>/dev/null || true
done
exit $status
