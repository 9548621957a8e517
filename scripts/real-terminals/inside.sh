#!/usr/bin/env bash
# Runs inside the terminal under test, in step with scripts/check-real-terminals.sh through files in DIR: shows a
# cleared screen, then one with two marked cells (from which the cell grid is measured), then runs the program, and
# after it a mark where the shell's next output goes. Usage: inside.sh DIR PROGRAM
dir=$1
program=$2

step() { : >"$dir/$1"; }
await() { while [ ! -e "$dir/$1" ]; do sleep 0.05; done; }

printf '%s\n' "${TERM-}" >"$dir/term"
printf '%s\n' "${COLORTERM-}" >"$dir/colorterm"
stty size >"$dir/size" 2>&1
stty -g >"$dir/stty-before" 2>&1

# Cursor hidden, so both shots differ only in the marks.
printf '\033[0m\033[?25l\033[H\033[2J'
step blank
await mark
printf '\033[7m\033[1;1H \033[25;80H \033[0m'
step marked
await go

printf '\033[H\033[2J\033[?25h'
cd "$dir/work" || exit 1
"$program" --no-sound 2>"$dir/stderr"
printf '%s\n' "$?" >"$dir/status"
stty -g >"$dir/stty-after" 2>&1
# The shell's next output: two reverse-video cells where the cursor was left.
printf '\033[7m  \033[0m'
step ended
await quit
