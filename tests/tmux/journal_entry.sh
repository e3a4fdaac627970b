#!/usr/bin/env bash
# Drives the real tresk-gl in tmux: the menu, a journal entry added, found and deleted, the
# proof list, and the terminal given back at the end.
set -euo pipefail
program=$1
make_ledger=$2
directory=$(mktemp -d)
session=tresk-test-$$
# A server of its own: two runs on one machine, or someone's own tmux, never meet.
server() { tmux -L "$session" "$@"; }
trap 'server kill-server 2>/dev/null || true; rm -rf "$directory"' EXIT
mkdir -p "$directory/data"
"$make_ledger" "$directory/data"

screen() { server capture-pane -p -t "$session"; }
keys() { server send-keys -t "$session" "$@"; sleep 0.3; }
expect() {
  local text=$1
  for _ in $(seq 1 30); do
    if screen | grep -qF -- "$text"; then return 0; fi
    sleep 0.1
  done
  echo "expected on the screen: $text"; screen; exit 1
}

server new-session -d -s "$session" -x 80 -y 24 "$program --data $directory/data; echo EXITED \$?; sleep 5"
expect "General Ledger Menu"
expect "Enter/Change Journal Entries"
keys 7
expect "<F1>=Add"
keys F1
expect "<F9>=Completed"
keys J R 0 1 Enter 1 2 Enter 2 9 Enter 2 6 Enter Enter Enter Enter
keys 1 0 0 0 Enter 2 5 0 Enter Enter
expect "Cash at bank"
# F11 opens the list of accounts; typing jumps and Enter picks.
keys F11
expect "Choose with <Enter>"
keys 2 0 Enter
expect "Payables"
# Alt-H shows the program's help; closed again, the amount typed is still there.
keys Enter 2 5 0 M-h
expect "Journal entries are typed here"
keys Escape
keys Enter Enter
keys O f f i c e Space r e n t Enter Enter
expect "Difference"
keys Escape Escape
expect "General Ledger Menu"
# The proof list shows the entry, then closes back to the menu.
keys 8
expect "Journal Entry Proof List"
expect "000001"
expect "<Esc>=Close report"
keys Escape
expect "General Ledger Menu"
# Find the entry and delete it.
keys 7
expect "<F1>=Add"
keys F4
expect "Enter search info"
keys 0 0 0 0 0 1 F9
expect "Office rent"
keys F3
expect "Should I delete this record?"
keys Y
# Deleting the only entry ends record mode: the start bar is back.
expect "<F1>=Add"
keys Escape
expect "General Ledger Menu"
keys Escape
expect "EXITED 0"
echo "journal entry in a real terminal: passed"
