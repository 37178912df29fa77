#!/usr/bin/env bash
# make uninstall: removes exactly what the record make install left in
# PREFIX/share/pictavo/install_manifest.txt names: each file, then each directory the
# installation created, deepest first and only when it is empty, then the record itself. Nothing is matched as a
# pattern and nothing is removed recursively, so a file of the user's beside Pictavo's stays.
# A line naming a place neither under PREFIX nor on the way to it is refused.
# usage: PICTAVO_PREFIX=DIR [PICTAVO_DESTDIR=DIR] scripts/uninstall.sh
set -euo pipefail
destdir=${PICTAVO_DESTDIR-} prefix=${PICTAVO_PREFIX:-/usr/local}
fail() { echo "pictavo uninstall: $*" >&2; exit 1; }

[[ $prefix == /* ]] || fail "PREFIX must be an absolute path, not \"$prefix\""
while [[ $prefix == */ && $prefix != / ]]; do prefix=${prefix%/}; done
[[ -z $destdir || $destdir == /* ]] || destdir=$PWD/$destdir
record=$destdir$prefix/share/pictavo/install_manifest.txt
[ -f "$record" ] || fail "no install record $record: nothing to uninstall"
mapfile -t lines < "$record"

dirs=()
for line in "${lines[@]}"; do
  kind=${line%% *} path=${line#* }
  # An installation of an earlier Pictavo listed its files alone, one path a line.
  [[ $line == /* ]] && kind=file path=$line
  [[ $kind == file || $kind == dir ]] || continue
  if [[ /$path/ == */../* || /$path/ == */./* ]] ||
     ! [[ $path == "$prefix"/* || ($kind == dir && ($prefix == "$path" || $prefix == "$path"/*)) ]]; then
    echo "pictavo uninstall: left alone, not Pictavo's place: $path" >&2
    continue
  fi
  if [ "$kind" = dir ]; then
    dirs+=("$path")
  elif [ -L "$destdir$path" ] || [ -f "$destdir$path" ]; then
    rm -f -- "$destdir$path"
    echo "Removed $destdir$path"
  fi
done
rm -f -- "$record"
# A directory sorts after the one holding it, so the reverse order takes children first.
if [ ${#dirs[@]} -gt 0 ]; then
  while IFS= read -r -d '' dir; do
    if [ -d "$destdir$dir" ] && rmdir -- "$destdir$dir" 2> /dev/null; then echo "Removed $destdir$dir/"; fi
  done < <(printf '%s\0' "${dirs[@]}" | LC_ALL=C sort -rzu)
fi
# The databases' files went with the installation that made them; what other programs left
# in those directories gets its databases made again.
if [ -z "$destdir" ]; then
  if [ -n "$(ls -A "$prefix/share/mime/packages" 2> /dev/null)" ] && command -v update-mime-database > /dev/null; then
    update-mime-database "$prefix/share/mime" 2> /dev/null
  fi
  if [ -n "$(ls -A "$prefix/share/applications" 2> /dev/null)" ] && command -v update-desktop-database > /dev/null; then
    update-desktop-database "$prefix/share/applications"
  fi
fi
exit 0
