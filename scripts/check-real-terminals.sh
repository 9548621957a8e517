#!/usr/bin/env bash
# Runs the program in real terminal emulators under Xvfb, each at 80x25, drives it with keys and checks cells of
# the screenshots: the title waits for a key, a window's blank interior is in the window's colour, box lines are
# joined, Delete deletes in a field and Ins changes its cursor, Alt-O and Alt-X work, and the shell gets its screen
# and modes back at the end.
#
# Usage: scripts/check-real-terminals.sh [PROGRAM]       (default build/quindle)
#   QUINDLE_TERMINALS="xterm st"  runs only these (names as in the summary)
#   QUINDLE_SHOTS=DIR             where screenshots and logs go (default build/real-terminals)
# The summary lists every terminal's checks as pass, FAIL or skipped with the reason. Exit status: 0 when nothing
# failed, 1 when a check failed or a terminal that must run (xterm, rxvt-unicode, st, GNU screen) could not start,
# 2 when the set-up itself failed. Installs what it needs with apt-get (as root, or through sudo).
set -uo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
here="$root/scripts/real-terminals"
program="$(realpath -m "${1:-$root/build/quindle}")"
out="${QUINDLE_SHOTS:-$root/build/real-terminals}"
all_terminals=(xterm rxvt-unicode st sakura konsole mlterm kitty tmux-in-xterm screen-in-xterm)
required=" xterm rxvt-unicode st screen-in-xterm "
read -r -a terminals <<<"${QUINDLE_TERMINALS:-${all_terminals[*]}}"

if [ ! -x "$program" ]; then
  echo "error: no program at $program (build it first: make build)" >&2
  exit 2
fi

# ---- set-up: packages, the cell reader
mkdir -p "$out"
export DEBIAN_FRONTEND=noninteractive
if ! "$root/scripts/install-deps.sh" xvfb xdotool imagemagick fonts-dejavu-core xterm rxvt-unicode stterm screen \
  tmux >"$out/install.log" 2>&1; then
  echo "error: the packages every run needs could not be installed (see $out/install.log)" >&2
  exit 2
fi
# The optional terminals one by one, so that one missing from the archive skips only itself.
for package in sakura konsole mlterm kitty libgl1-mesa-dri; do
  "$root/scripts/install-deps.sh" "$package" >>"$out/install.log" 2>&1 || echo "note: $package not installed" >&2
done

cells="$out/cells"
if ! g++ -std=c++20 -O2 -Wall -Wextra -Wpedantic -o "$cells" "$here/cells.cpp" 2>"$out/cells-build.log"; then
  echo "error: the cell reader does not build:" >&2
  cat "$out/cells-build.log" >&2
  exit 2
fi

summary="$out/summary.txt"
: >"$summary"
failed=0

# ---- one terminal's run

# record TERMINAL CHECK pass|FAIL|skipped REASON
record() {
  printf '%-16s %-14s %-8s %s\n' "$1" "$2" "$3" "$4" >>"$summary"
  [ "$3" = FAIL ] && failed=1
  printf '  %-14s %-8s %s\n' "$2" "$3" "$4"
}

await_file() {  # FILE SECONDS [PID]: 0 once FILE exists, 1 on time-out or when PID has ended
  local deadline=$((SECONDS + $2))
  while [ ! -e "$1" ]; do
    [ $SECONDS -ge $deadline ] && return 1
    [ -n "${3-}" ] && ! kill -0 "$3" 2>/dev/null && return 1
    sleep 0.1
  done
}

shot() {  # NAME: a screenshot of the whole display as DIR/NAME.ppm
  import -display "$DISPLAY" -window root -depth 8 "ppm:$dir/$1.ppm" 2>>"$dir/import.log"
}

probe() {  # SHOT QUERY...: the answers, one a line
  "$cells" probe "$dir/$1.ppm" "${grid[@]}" "${@:2}"
}

# matches SHOT QUERY=ANSWER...: 0 when every query gives its answer
matches() {
  local name=$1 query answers i=0
  shift
  local queries=() wanted=()
  for query in "$@"; do
    queries+=("${query%=*}")
    wanted+=("${query##*=}")
  done
  mapfile -t answers < <(probe "$name" "${queries[@]}")
  for i in "${!queries[@]}"; do
    [ "${answers[$i]-}" = "${wanted[$i]}" ] || return 1
  done
}

# await_settled NAME SECONDS QUERY=ANSWER...: as await_screen, and two shots a moment apart are the same
await_settled() {
  local name=$1 deadline=$((SECONDS + $2))
  shift 2
  while :; do
    shot "$name"
    if matches "$name" "$@"; then
      sleep 0.3
      shot "$name-again"
      if cmp -s "$dir/$name.ppm" "$dir/$name-again.ppm"; then
        rm -f "$dir/$name-again.ppm"
        return 0
      fi
    fi
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.2
  done
}

# await_screen NAME SECONDS QUERY=ANSWER...: shoots until the screen answers so, keeping the last shot as NAME
await_screen() {
  local name=$1 deadline=$((SECONDS + $2))
  shift 2
  while :; do
    shot "$name"
    matches "$name" "$@" && return 0
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.2
  done
}

keys() { xdotool key --delay 60 "$@"; }

cursor_ink() {  # NAME COLUMN: the most of the name field's cell COLUMN a cursor covers in four shots
  local i most=0 now
  for i in 1 2 3 4; do
    shot "$1"
    now=$(probe "$1" "ink:$2,5,45,5")
    [ "$now" -gt "$most" ] && most=$now && cp "$dir/$1.ppm" "$dir/$1-most.ppm"
    sleep 0.3
  done
  [ -e "$dir/$1-most.ppm" ] && mv "$dir/$1-most.ppm" "$dir/$1.ppm"
  echo "$most"
}

click_cell() {  # COLUMN ROW: a left click in the middle of the cell
  xdotool mousemove $((grid[0] + ($1 - 1) * grid[2] + grid[2] / 2)) $((grid[1] + ($2 - 1) * grid[3] + grid[3] / 2)) \
    click 1
}

# The screens, by cells of the program's layout: the title window (20,4)-(60,17) on black; the profile dialog
# (16,3)-(64,20), the exit question (19,9)-(60,15) and the environmental message (8,3)-(71,21), all blue; the
# name field starts at (30,5).
# shellcheck disable=SC2054  # the commas are inside the queries
{
  title_shown=(hline:21-59,4=yes vline:20,5-16=yes blank:40,15=yes)
  dialog_shown=(hline:22-31,3=yes vline:16,4-19=yes)
  dialog_gone=(vline:16,4-19=no)
  question_shown=(hline:20-31,9=yes vline:19,10-14=yes)
  message_shown=(hline:9-20,3=yes vline:8,4-20=yes)
}

# launch NAME: runs the terminal with inside.sh in it, until the terminal ends
launch() {
  local inside=(bash "$here/inside.sh" "$dir" "$program")
  local font='DejaVu Sans Mono'
  local xterm=(xterm -geometry 80x25+0+0 -fa "$font" -fs 11 -xrm 'XTerm*metaSendsEscape: false' -T quindle-check)
  case $1 in
    xterm) "${xterm[@]}" -e "${inside[@]}" ;;
    rxvt-unicode) urxvt -geometry 80x25+0+0 -fn "xft:$font:pixelsize=15" -title quindle-check -e "${inside[@]}" ;;
    st) stterm -g 80x25+0+0 -f "$font:pixelsize=15" -t quindle-check -e "${inside[@]}" ;;
    sakura) sakura --columns 80 --rows 25 --font "$font 11" -t quindle-check -x "${inside[*]}" ;;
    konsole)
      QT_QPA_PLATFORM=xcb konsole --nofork --hide-menubar --hide-tabbar -p TerminalColumns=80 -p TerminalRows=25 \
        -e "${inside[@]}"
      ;;
    mlterm) mlterm -g 80x25+0+0 -T quindle-check -e "${inside[@]}" ;;
    kitty)
      LIBGL_ALWAYS_SOFTWARE=1 kitty -o initial_window_width=80c -o initial_window_height=25c \
        -o remember_window_size=no -o font_family="$font" -o font_size=11 -o placement_strategy=top-left \
        -T quindle-check "${inside[@]}"
      ;;
    tmux-in-xterm)
      printf 'set -g status off\nset -sg escape-time 10\n' >"$dir/tmux.conf"
      "${xterm[@]}" -e tmux -S "$dir/tmux.sock" -f "$dir/tmux.conf" new-session "${inside[*]}"
      ;;
    screen-in-xterm)
      printf 'startup_message off\n' >"$dir/screenrc"
      "${xterm[@]}" -e screen -c "$dir/screenrc" -S quindle-check "${inside[@]}"
      ;;
  esac
}

binary_of() {
  case $1 in
    rxvt-unicode) echo urxvt ;;
    st) echo stterm ;;
    tmux-in-xterm) echo tmux ;;
    screen-in-xterm) echo screen ;;
    *) echo "$1" ;;
  esac
}

not_started() {  # TERMINAL REASON
  if [[ $required == *" $1 "* ]]; then
    record "$1" start FAIL "$2 (this terminal must run)"
  else
    record "$1" start skipped "$2"
  fi
}

check_terminal() {
  local name=$1
  dir="$out/$name"
  rm -rf "$dir"
  mkdir -p "$dir/work" "$dir/home" "$dir/runtime" "$dir/screens"
  chmod 700 "$dir/runtime" "$dir/screens"
  echo "== $name"
  if ! command -v "$(binary_of "$name")" >/dev/null; then
    not_started "$name" "$(binary_of "$name") is not installed"
    return
  fi

  local xvfb_pid
  if ! start_xvfb; then
    not_started "$name" "Xvfb did not start (see $dir/xvfb.log)"
    return
  fi
  # A home of its own, so no setting of the machine's user and none left behind; the terminal sets TERM and
  # COLORTERM as it does for a user.
  (
    export HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" XDG_RUNTIME_DIR="$dir/runtime"
    export SCREENDIR="$dir/screens" LANG=C.UTF-8 LC_ALL=C.UTF-8
    # No session bus and no accessibility bus: GTK and Qt would otherwise start daemons that outlive the run.
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-bus" NO_AT_BRIDGE=1
    unset COLORTERM TERM TMUX STY VTE_VERSION
    launch "$name" >"$dir/terminal.log" 2>&1 &
    echo $! >"$dir/terminal.pid"
    wait
  ) &
  local group_pid=$!
  await_file "$dir/terminal.pid" 5
  local terminal_pid
  terminal_pid=$(cat "$dir/terminal.pid")

  run_checks "$name" "$terminal_pid"

  : >"$dir/quit"
  [ -S "$dir/tmux.sock" ] && tmux -S "$dir/tmux.sock" kill-server 2>/dev/null
  [ "$name" = screen-in-xterm ] && SCREENDIR="$dir/screens" screen -S quindle-check -X quit >/dev/null 2>&1
  kill "$terminal_pid" 2>/dev/null
  await_gone "$terminal_pid" 5 || kill -KILL "$terminal_pid" 2>/dev/null
  wait "$group_pid" 2>/dev/null
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  # The shots as PNG for a person to look at.
  local ppm
  for ppm in "$dir"/*.ppm; do
    [ -e "$ppm" ] && convert "$ppm" "${ppm%.ppm}.png" && rm -f "$ppm"
  done
}

# start_xvfb: a display of its own (a number no other display on the machine holds), sets DISPLAY and xvfb_pid
start_xvfb() {
  local number i
  for number in $(seq $((100 + $$ % 200)) 399); do
    [ -e "/tmp/.X$number-lock" ] && continue
    Xvfb ":$number" -screen 0 1280x800x24 -br -nolisten tcp -noreset 2>>"$dir/xvfb.log" &
    xvfb_pid=$!
    for i in $(seq 50); do
      kill -0 "$xvfb_pid" 2>/dev/null || break
      if DISPLAY=":$number" xdotool getdisplaygeometry >/dev/null 2>&1; then
        export DISPLAY=":$number"
        return 0
      fi
      sleep 0.1
    done
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  done
  return 1
}

await_gone() { local i; for i in $(seq $(($2 * 10))); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done; return 1; }

focus_terminal() {
  # No window manager: the largest visible window is the terminal; it gets the keyboard's focus.
  local best="" area=0 w geometry width height
  for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    geometry=$(xdotool getwindowgeometry --shell "$w" 2>/dev/null) || continue
    width=$(sed -n 's/^WIDTH=//p' <<<"$geometry")
    height=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
    if [ $((width * height)) -gt "$area" ]; then
      area=$((width * height))
      best=$w
    fi
  done
  [ -n "$best" ] && xdotool windowfocus "$best" 2>/dev/null
  xdotool mousemove 1 1
}

run_checks() {
  local name=$1 terminal_pid=$2
  if ! await_file "$dir/blank" 40 "$terminal_pid"; then
    not_started "$name" "the terminal did not start (see $dir/terminal.log)"
    return
  fi
  sleep 0.5
  shot calibrate-blank
  : >"$dir/mark"
  await_file "$dir/marked" 10
  sleep 0.5
  shot calibrate-marked
  local measured
  if ! measured=$("$cells" grid "$dir/calibrate-blank.ppm" "$dir/calibrate-marked.ppm" 80 25 2>&1); then
    record "$name" start FAIL "the cell grid cannot be measured: $measured"
    return
  fi
  read -r -a grid <<<"$measured"
  local size term colorterm
  size=$(cat "$dir/size")
  term=$(cat "$dir/term")
  colorterm=$(cat "$dir/colorterm")
  if [ "$size" != "25 80" ]; then
    record "$name" start FAIL "opened at $size (rows columns), not 25 80"
    return
  fi
  record "$name" start pass "80x25, cells of ${grid[2]}x${grid[3]} pixels, TERM=$term COLORTERM=${colorterm:-unset}"
  # The colour of the shell's reverse video, to find the mark inside.sh leaves after the end.
  local mark_colour
  mark_colour=$(probe calibrate-marked bg:1,1)
  focus_terminal
  : >"$dir/go"

  # The title: seen, then still there after a second and more with no key.
  if ! await_screen title-first 10 "${title_shown[@]}"; then
    record "$name" title-waits FAIL "no title window within 10 s (see title-first.png)"
  else
    sleep 1.2
    shot title
    if matches title "${title_shown[@]}"; then
      record "$name" title-waits pass "still there 1.2 s after it was first seen"
    else
      record "$name" title-waits FAIL "the title window closed by itself with no key (see title.png)"
    fi
    local interior frame
    { read -r interior; read -r frame; } < <(probe title-first bg:40,15 bg:30,4)
    if [ "$interior" = "$frame" ] && matches title-first blank:40,15=yes; then
      record "$name" title-colour pass "its blank interior in the frame's colour, $frame"
    else
      record "$name" title-colour FAIL "blank interior $interior, its frame's background $frame (title-first.png)"
    fi
  fi

  # Any key ends the title; the desktop comes back after the fade, in the colours the title was shown in.
  keys space
  if await_settled desktop 8 vline:20,5-16=no; then
    local before after
    # A cell of the bottom bar with a glyph in it: its background is drawn, never erased.
    before=$(probe title bg:3,25)
    after=$(probe desktop bg:3,25)
    if [ "$before" = "$after" ]; then
      record "$name" steady-colour pass "the bar's grey the same on the title and after the fade, $after"
    else
      record "$name" steady-colour FAIL "the bar's grey jumps from $before on the title to $after after the fade"
    fi
  else
    record "$name" desktop FAIL "the desktop did not come back after a key on the title (desktop.png)"
  fi

  # Alt-O, then d: the profile dialog.
  keys alt+o
  sleep 0.4
  keys d
  if await_screen dialog 3 "${dialog_shown[@]}"; then
    record "$name" alt-o pass "Alt-O opened the Options menu"
  else
    mv "$dir/dialog.ppm" "$dir/alt-o-failed.ppm"
    record "$name" alt-o FAIL "Alt-O, d did not open the profile dialog (alt-o-failed.png); trying with the mouse"
    keys Escape
    sleep 0.3
    click_cell 22 1
    sleep 0.4
    keys d
    if ! await_screen dialog 3 "${dialog_shown[@]}"; then
      record "$name" dialog FAIL "the profile dialog cannot be opened with the mouse either: the rest not reached"
      return
    fi
  fi
  sleep 0.3
  shot dialog
  local interior frame
  { read -r interior; read -r frame; } < <(probe dialog bg:40,15 bg:55,3)
  if [ "$interior" = "$frame" ] && matches dialog blank:40,15=yes; then
    record "$name" dialog-colour pass "its blank interior in the frame's colour, $frame"
  else
    record "$name" dialog-colour FAIL "blank interior $interior, its frame's background $frame (dialog.png)"
  fi
  if matches dialog hline:17-63,20=yes vline:64,4-19=yes; then
    record "$name" box-line pass "the dialog's bottom line runs whole through 47 cells, its right side through 16"
  else
    record "$name" box-line FAIL "the dialog's bottom or right line is broken (dialog.png)"
  fi

  # Delete in the name field: "wx", Home, Delete leaves "x" at the start and a blank after it.
  xdotool type --delay 80 wx
  keys Home
  if ! await_screen field-typed 3 blank:31,5=no; then
    record "$name" delete FAIL "typed letters did not reach the name field (field-typed.png)"
  else
    keys Delete
    if await_screen field-deleted 3 blank:31,5=yes blank:30,5=no; then
      record "$name" delete pass "Delete took the letter under the cursor"
    else
      record "$name" delete FAIL "Delete did not delete under the cursor (field-deleted.png)"
    fi
  fi

  # Ins in the field: the underline cursor of overwriting becomes the block of inserting. A blinking cursor is
  # caught lit in one of a few shots; the cell is read with the pixel ring around it.
  local cursor_column=32 underline block
  matches field-deleted blank:31,5=yes && cursor_column=31
  keys End
  sleep 0.3
  underline=$(cursor_ink field-underline "$cursor_column")
  keys Insert
  sleep 0.3
  block=$(cursor_ink field-block "$cursor_column")
  # The cursor's ink in the cell's upper half: none for an underline; all of it for a block, or its rim (a fifth
  # or so) where the terminal draws the block hollow, thinking it has no focus.
  if [ "$underline" -ge 8 ]; then
    record "$name" insert skipped "the cursor fills ${underline} % of the cell's upper half before Ins: the terminal draws its own shape"
  elif [ "$block" -ge 10 ]; then
    record "$name" insert pass "Ins turned the underline cursor into a block (${underline} % and ${block} % of the cell's upper half)"
  else
    record "$name" insert FAIL "Ins left the cursor an underline (${block} % of the cell's upper half; field-block.png)"
  fi

  # Esc closes the dialog; Alt-X asks to exit; Enter ends the program.
  keys Escape
  if await_screen dialog-closed 3 "${dialog_gone[@]}"; then
    record "$name" esc pass "Esc closed the dialog"
  else
    shot dialog-after-esc
    keys Escape
    if await_screen dialog-closed 3 "${dialog_gone[@]}"; then
      record "$name" esc FAIL "the first Esc was lost, a second one closed the dialog (dialog-after-esc.png)"
    else
      record "$name" esc FAIL "Esc did not close the dialog (dialog-closed.png): the rest not reached"
      return
    fi
  fi
  sleep 0.3
  keys alt+x
  if await_screen question 3 "${question_shown[@]}"; then
    record "$name" alt-x pass "Alt-X asked to exit"
  else
    mv "$dir/question.ppm" "$dir/alt-x-failed.ppm"
    record "$name" alt-x FAIL "Alt-X did nothing (alt-x-failed.png); trying with the mouse"
    click_cell 11 1
    sleep 0.4
    keys x
    if ! await_screen question 3 "${question_shown[@]}"; then
      record "$name" end FAIL "the exit question cannot be opened with the mouse either: the end not reached"
      return
    fi
  fi
  sleep 0.3
  # Exit, then OK on the environmental message.
  keys Return
  if await_screen message 3 "${message_shown[@]}"; then
    sleep 0.3
    keys Return
  else
    record "$name" end FAIL "no environmental message after Exit (message.png)"
  fi
  if ! await_file "$dir/ended" 8; then
    shot end
    record "$name" end FAIL "the program did not end after Enter on Exit (end.png)"
    return
  fi
  sleep 0.5
  shot end
  local problems=()
  [ "$(cat "$dir/status")" = 0 ] || problems+=("exit status $(cat "$dir/status")")
  cmp -s "$dir/stty-before" "$dir/stty-after" || problems+=("the terminal's modes differ from before")
  matches end blank:1,1=no || problems+=("no closing line at the top")
  matches end blank:40,15=yes || problems+=("the program's screen still shows")
  matches end blank:1,4=yes bg:1,4="$mark_colour" bg:2,4="$mark_colour" ||
    problems+=("the shell's next output is not in row 4, in its own colours")
  if [ ${#problems[@]} -eq 0 ]; then
    record "$name" end pass "the shell's screen back: closing lines, the modes as before, the shell's output below"
  else
    record "$name" end FAIL "$(IFS=';'; echo "${problems[*]}") (end.png)"
  fi
}

started=$SECONDS
for terminal in "${terminals[@]}"; do
  if [[ " ${all_terminals[*]} " != *" $terminal "* ]]; then
    echo "error: no terminal called $terminal (known: ${all_terminals[*]})" >&2
    exit 2
  fi
  check_terminal "$terminal"
done

echo
echo "== summary ($((SECONDS - started)) s; screenshots in $out)"
cat "$summary"
exit $failed
