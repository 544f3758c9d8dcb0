#!/usr/bin/env bash
# Runs the given command against an X server of its own (Xvfb on a free display) with a window
# manager (openbox), then stops both, and anything the command left running. The command's exit
# status is the script's.
set -uo pipefail

work=$(mktemp -d)
xvfb_pid=""
wm_pid=""
command_group=""

stop() { # pid
  kill "$1" 2>/dev/null && wait "$1" 2>/dev/null
}

cleanup() {
  if [ -n "$command_group" ]; then
    # A test that died early may leave a launched program behind, still holding its
    # single-instance lock: end the command's whole session.
    kill -KILL -- "-$command_group" 2>/dev/null
    for _ in $(seq 1 200); do
      kill -0 -- "-$command_group" 2>/dev/null || break
      sleep 0.01
    done
  fi
  [ -n "$wm_pid" ] && stop "$wm_pid"
  [ -n "$xvfb_pid" ] && stop "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT

wait_until() { # what, log file, condition command...
  local what=$1 log=$2; shift 2
  for _ in $(seq 1 1200); do
    "$@"
    case $? in
      0) return 0 ;;
      3) break ;; # the process waited for has died
    esac
    sleep 0.025
  done
  echo "with-x.sh: $what" >&2
  cat "$log" >&2 2>/dev/null
  return 1
}

# -displayfd lets the server take the first free display itself, so parallel runs never collide.
# -noreset: by default the server resets when its last client leaves, and a client that connects
# during the reset (the window manager, just after the readiness probe below) is refused.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!

display_written() {
  kill -0 "$xvfb_pid" 2>/dev/null || return 3
  grep -q "^[0-9][0-9]*$" "$work/display" 2>/dev/null
}
wait_until "Xvfb did not start" "$work/xvfb.log" display_written || exit 1
export DISPLAY=":$(head -n1 "$work/display")"
x_answers() { xprop -root -len 0 _NET_SUPPORTED >/dev/null 2>&1; }
wait_until "Xvfb on $DISPLAY does not answer" "$work/xvfb.log" x_answers || exit 1

XDG_CACHE_HOME="$work" XDG_CONFIG_HOME="$work" openbox >"$work/openbox.log" 2>&1 &
wm_pid=$!

# The window manager is ready once it has announced itself on the root window.
wm_ready() {
  kill -0 "$wm_pid" 2>/dev/null || return 3
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"
}
wait_until "openbox did not start on $DISPLAY" "$work/openbox.log" wm_ready || exit 1

# JUCE opens libX11 at run time and closes it at exit; LeakSanitizer then finds the library's
# still-referenced memory unreachable and reports it as leaks. Keeping the library loaded for the
# whole process (the tests and the programs they launch) leaves only real leaks to report.
export LD_PRELOAD="libX11.so.6${LD_PRELOAD:+ $LD_PRELOAD}"

# A session of its own, so that cleanup can find whatever the command started.
setsid "$@" &
command_group=$!
wait "$command_group"
