#!/bin/sh
# Writes, for help2man, a COMMANDS section that lists every subcommand of a
# CLI11 program with its usage, its summary and its options, each taken from
# the program's own `... --help`, so the man page cannot drift from it; then
# appends the hand-written sections of STATIC.
#
# Usage: cmake/man-commands.sh PROGRAM STATIC OUT
set -eu
program=$1
static=$2
out=$3

# The subcommands listed under "Subcommands:" in a help text.
subcommands() {
  awk '/^Subcommands:/ { on = 1; next } on && /^  [a-z]/ { print $1 } on && /^$/ { on = 0 }'
}

# A help text's usage line without "Usage: ", its first line and its
# options (all but --help), as roff.
describe() {
  awk '
    function roff(s) {
      gsub(/\\/, "\\e", s); gsub(/-/, "\\-", s)
      if (s ~ /^[.\047]/) s = "\\&" s
      return s
    }
    NR == 1 { summary = $0; next }
    /^Usage: / { usage = substr($0, 8); next }
    /^(Positionals|Options):$/ { on = 1; next }
    /^Subcommands:$/ { on = 0; next }
    on && /^ / && $0 !~ /-h,--help/ { sub(/^  /, ""); lines[++n] = roff($0); next }
    END {
      print ".TP"
      print "\\fB" roff(usage) "\\fR"
      print roff(summary)
      if (n > 0) {
        print ".RS"
        print ".nf"
        for (i = 1; i <= n; ++i) print lines[i]
        print ".fi"
        print ".RE"
      }
    }'
}

walk() {
  help=$("$program" "$@" --help)
  subs=$(printf '%s\n' "$help" | subcommands)
  if [ -z "$subs" ]; then
    printf '%s\n' "$help" | describe
    return
  fi
  for sub in $subs; do walk "$@" "$sub"; done
}

{
  printf '[COMMANDS]\n'
  first=$("$program" --help | subcommands)
  for sub in $first; do walk "$sub"; done
  printf '\n'
  # The static file's comment lines (before its first section) stay out.
  awk 'on || /^\[/ { on = 1; print }' "$static"
} > "$out.tmp"
mv "$out.tmp" "$out"
