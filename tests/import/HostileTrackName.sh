#!/bin/sh
# velmora import of a file whose tune track is named with a window title and a clear
# screen: the name is shown, escaped, and no control byte reaches the terminal.
#   HostileTrackName.sh VELMORA IMPORT_MAKE_SONG DIR
set -u
velmora=$1
make=$2
dir=$3
rm -rf "$dir" && mkdir -p "$dir" || exit 1
"$make" "$dir/Evil.mid" 40 1 0 "$(printf 'Evil\033]0;owned\007\033[2J')" || exit 1
out=$(XDG_CACHE_HOME="$dir/cache" "$velmora" import "$dir/Evil.mid" --data-dir "$dir/data" 2>&1)
status=$?
printf '%s\n' "$out" | cat -v
[ "$status" -eq 0 ] || exit 1
printf '%s' "$out" | grep -qF '("Evil\x1b]0;owned\x07\x1b[2J")' || { echo "the name is not shown escaped"; exit 1; }
if printf '%s' "$out" | LC_ALL=C grep -q "$(printf '[\033\007]')"; then
    echo "a control byte reached the terminal"
    exit 1
fi
