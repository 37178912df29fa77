#!/usr/bin/env bash
# make install: puts a build tree's programs and files under DESTDIR and PREFIX, and leaves in
# PREFIX/share/pictavo/install_manifest.txt the record make uninstall reads: each file installed
# ("file PATH") and each directory the installation created ("dir PATH"), paths under PREFIX as
# typed, without DESTDIR. The list comes from a trial installation into a private directory,
# because CMake's own manifest splits a path at a ";". DESTDIR and PREFIX arrive in the
# environment exactly as the user typed them and are only ever used as data.
# usage: PICTAVO_PREFIX=DIR [PICTAVO_DESTDIR=DIR] scripts/install.sh BUILD_DIR
set -euo pipefail
build=$1
destdir=${PICTAVO_DESTDIR-} prefix=${PICTAVO_PREFIX:-/usr/local}
fail() { echo "pictavo install: $*" >&2; exit 1; }

[[ $prefix == /* ]] || fail "PREFIX must be an absolute path, not \"$prefix\""
[[ $prefix$destdir != *$'\n'* ]] || fail "PREFIX and DESTDIR cannot hold a line break"
while [[ $prefix == */ && $prefix != / ]]; do prefix=${prefix%/}; done
[[ -z $destdir || $destdir == /* ]] || destdir=$PWD/$destdir
[ -f "$build/cmake_install.cmake" ] || fail "no build in $build (make build first)"

record_path=$prefix/share/pictavo/install_manifest.txt
stage=$(mktemp -d "$build/install-stage-XXXXXX")
record=$stage.record
# CMake leaves its own list in the build tree, where one written by root would stop the next
# installation by its owner; this installation's record is the one it writes itself.
trap 'rm -rf -- "$stage" "$stage.log" "$record" "$stage.before" "$build/install_manifest.txt"' EXIT
DESTDIR=$stage cmake --install "$build" --prefix "$prefix" > "$stage.log" 2>&1 ||
  fail "the trial installation failed: $(cat "$stage.log")"
rm -f -- "$stage.log"
mkdir -p -- "$stage$prefix/share/pictavo"
: > "$stage$record_path"

# Every path under the desktop's database directories, NUL-separated and sorted.
databases() {
  local dir
  for dir in "$prefix/share/mime" "$prefix/share/applications"; do
    if [ -d "$dir" ]; then find "$dir" -print0; fi
  done |
    LC_ALL=C sort -z
}

# What a reinstallation keeps from the record before (an earlier Pictavo's lists files alone):
# files that may not be installed any more and the directories that the first one created.
{
  if [ -f "$destdir$record_path" ]; then sed -n -e '/^\(file\|dir\) \//p' -e 's|^/|file /|p' "$destdir$record_path"; fi
  while IFS= read -r -d '' staged; do
    path=${staged#"$stage"}
    if [ -d "$staged" ] && [ ! -L "$staged" ]; then
      [ -e "$destdir$path" ] || [ -L "$destdir$path" ] || printf 'dir %s\n' "$path"
    else
      printf 'file %s\n' "$path"
    fi
  done < <(find "$stage" -mindepth 1 -print0)
} > "$record"

[ -n "$destdir" ] || databases > "$stage.before"
DESTDIR=$destdir cmake --install "$build" --prefix "$prefix"
# Debian's triggers do this for a package; an installation in place brings the desktop's
# databases up to date itself, and the files their tools write anew belong to it: make
# uninstall takes them away and brings the databases up to date for what is left.
if [ -z "$destdir" ]; then
  if command -v update-mime-database > /dev/null; then update-mime-database "$prefix/share/mime" 2> /dev/null; fi
  if command -v update-desktop-database > /dev/null; then update-desktop-database "$prefix/share/applications"; fi
  while IFS= read -r -d '' path; do
    if [ -d "$path" ] && [ ! -L "$path" ]; then printf 'dir %s\n' "$path"; else printf 'file %s\n' "$path"; fi
  done < <(databases | LC_ALL=C comm -z -13 "$stage.before" -) >> "$record"
fi

mkdir -p -- "$destdir$prefix/share/pictavo"
LC_ALL=C sort -u "$record" > "$destdir$record_path.new"
chmod 644 -- "$destdir$record_path.new"
mv -f -- "$destdir$record_path.new" "$destdir$record_path"
echo "Installed under $destdir$prefix; make uninstall with the same DESTDIR and PREFIX takes it away"
