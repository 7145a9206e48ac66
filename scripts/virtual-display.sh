# Picking and starting a virtual X display (Xvfb), the same way for the run command, the test
# session and the benchmarks. Source it, then:
#   number=$(choose_display NAME)            # KOLVA_DISPLAY (":312" or "312"), else a free one
#   start_virtual_display NAME "$number" 1280x800x24
#   ...                                      # DISPLAY names it; its process is $virtual_display_pid
#   stop_virtual_display
# NAME starts each message, so that it says which command refused. A display is in use while the
# socket or the lock file of its number exists.

display_in_use() { [ -e "/tmp/.X11-unix/X$1" ] || [ -e "/tmp/.X$1-lock" ]; }

# KOLVA_DISPLAY's number, refused when it is no number or in use; without it, the first free
# number from a random start, so that commands started side by side do not meet.
choose_display() {
  local name=$1 number
  if [ -n "${KOLVA_DISPLAY:-}" ]; then
    number=${KOLVA_DISPLAY#:}
    if ! [[ $number =~ ^[0-9]+$ ]]; then
      echo "$name: KOLVA_DISPLAY must be a display number such as :312, not '$KOLVA_DISPLAY'" >&2
      return 1
    fi
    if display_in_use "$number"; then
      echo "$name: the display :$number is in use; choose another with KOLVA_DISPLAY" >&2
      return 1
    fi
  else
    number=$((100 + RANDOM % 300))
    while display_in_use "$number"; do number=$((number + 1)); done
  fi
  echo "$number"
}

# Starts Xvfb on the display and waits, at most 30 s, until it is this Xvfb that answers there:
# its process holds the display's lock file (another server that took the number first would
# answer too). Status 1 when it did not, most often because the number was taken meanwhile.
try_virtual_display() {
  local number=$1 size=$2 holder
  Xvfb ":$number" -screen 0 "$size" -nolisten tcp >/dev/null 2>&1 &
  virtual_display_pid=$!
  for _ in $(seq 300); do
    kill -0 "$virtual_display_pid" 2>/dev/null || break
    holder=
    read -r holder 2>/dev/null <"/tmp/.X$number-lock" || true
    if [ "$holder" = "$virtual_display_pid" ] && DISPLAY=:$number xdpyinfo >/dev/null 2>&1; then
      export DISPLAY=:$number
      return 0
    fi
    sleep 0.1
  done
  stop_virtual_display
  return 1
}

# Starts the display chosen by choose_display. A number taken between the choice and the start
# is refused when KOLVA_DISPLAY named it; otherwise the next free one is tried, five at most.
start_virtual_display() {
  local name=$1 number=$2 size=$3
  for _ in $(seq 5); do
    try_virtual_display "$number" "$size" && return 0
    if ! display_in_use "$number"; then
      echo "$name: Xvfb did not start on the display :$number" >&2
      return 1
    fi
    if [ -n "${KOLVA_DISPLAY:-}" ]; then
      echo "$name: the display :$number is in use; choose another with KOLVA_DISPLAY" >&2
      return 1
    fi
    number=$(choose_display "$name") || return 1
  done
  echo "$name: every display tried was taken before Xvfb started on it" >&2
  return 1
}

# Ends the display and waits until it has, so that its number is free again on return.
stop_virtual_display() {
  if [ -n "${virtual_display_pid:-}" ]; then
    kill "$virtual_display_pid" 2>/dev/null || true
    wait "$virtual_display_pid" 2>/dev/null || true
    virtual_display_pid=
  fi
}
