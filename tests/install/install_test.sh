#!/usr/bin/env bash
# make install's layout, tried as a user would: the build tree installed under a temporary
# DESTDIR, then the installed pictavo run from there (--version, demo, play on a show cut
# short, which reaches the installed player), the man pages rendered without warnings, and the
# uninstall script leaving no file and no directory behind.
# The exporter and the web player, when the build made them, are found where they were put.
# usage: install_test.sh BUILD_DIR SOURCE_DIR WEB_PLAYER_DIR
set -uo pipefail
build=$1 source=$2 web=$3
fail() { echo "FAIL: $*" >&2; exit 1; }

root=$(mktemp -d /tmp/pictavo-install-test-XXXXXX)
# The player publishes its status byte under a name of this run's own.
export PICTAVO_STATUS_OBJECT="${PICTAVO_STATUS_OBJECT:-/pictavo-ica-install}-$$"
trap 'rm -rf "$root"; rm -f "/dev/shm$PICTAVO_STATUS_OBJECT"' EXIT
prefix=/usr/local
destdir=$root/dest
bin=$destdir$prefix/bin/pictavo

PICTAVO_DESTDIR=$destdir PICTAVO_PREFIX=$prefix "$source/scripts/install.sh" "$build" > "$root/install.log" 2>&1 ||
  fail "the installation failed: $(cat "$root/install.log")"
record=$destdir$prefix/share/pictavo/install_manifest.txt

for f in bin/pictavo libexec/pictavo/pictavo-player share/man/man1/pictavo.1 share/man/man1/pictavo-player.1 \
         share/bash-completion/completions/pictavo share/zsh/site-functions/_pictavo \
         share/doc/pictavo/README.md share/doc/pictavo/LICENSE share/doc/pictavo/docs/demo-sheet.png \
         share/thumbnailers/pictavo.thumbnailer share/applications/pictavo.desktop share/mime/packages/pictavo.xml; do
  [ -f "$destdir$prefix/$f" ] || fail "not installed: $prefix/$f"
  grep -qxF "file $prefix/$f" "$record" || fail "not in the install manifest: $prefix/$f"
done
[ -x "$bin" ] && [ -x "$destdir$prefix/libexec/pictavo/pictavo-player" ] || fail "the programs are not executable"
grep -q "GNU GENERAL PUBLIC LICENSE" "$destdir$prefix/share/doc/pictavo/LICENSE" || fail "LICENSE is not the GPL"

# The installed pictavo, with nothing pointing it at the build tree.
cd "$root" || fail "no directory"
unset PICTAVO_PLAYER PICTAVO_BUILD_DIR
version=$("$bin" --version) || fail "pictavo --version failed"
[[ $version == "pictavo "[0-9]* ]] || fail "pictavo --version printed '$version'"
"$bin" demo "$root/d" > "$root/demo.log" 2>&1 || fail "pictavo demo failed: $(cat "$root/demo.log")"
[ -f "$root/d/GALVORN.exe" ] && [ -x "$root/d/GALVORN" ] || fail "pictavo demo wrote $(ls "$root/d")"
# The installed player stops at the first picture of a show cut short behind its first slide
# record (25001 + 835 bytes): its run-time error 100 comes back through pictavo play.
head -c 25836 "$root/d/GALVORN.exe" > "$root/CUT.exe"
SDL_VIDEODRIVER=dummy "$bin" play "$root/CUT.exe" > "$root/play.log" 2>&1
rc=$?
[ "$rc" -eq 100 ] || fail "pictavo play of a show cut short ended with $rc, not 100: $(cat "$root/play.log")"

if [ -x "$build/exporter/pictavo-export" ]; then
  [ -x "$destdir$prefix/libexec/pictavo/pictavo-export" ] || fail "the exporter is not installed"
  "$bin" render --help > "$root/render.log" 2>&1 || fail "pictavo render does not find the installed exporter: $(cat "$root/render.log")"
fi
if [ -f "$web/pictavo-web.js" ]; then
  [ -f "$destdir$prefix/share/pictavo/web/pictavo-web.js" ] || fail "the web player is not installed"
  "$bin" web --open -o "$root/site" > "$root/web.log" 2>&1 || fail "pictavo web does not find the installed web player: $(cat "$root/web.log")"
fi
for file in index.html main.js style.css; do
  [ -f "$destdir$prefix/share/pictavo/studio/$file" ] || fail "the studio's page misses $file"
done

for page in pictavo pictavo-player; do
  file=$destdir$prefix/share/man/man1/$page.1
  warnings=$(groff -man -ww -z "$file" 2>&1)
  [ -z "$warnings" ] || fail "$page.1: $warnings"
  text=$(MANWIDTH=80 man -l "$file" 2> /dev/null)
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" ENVIRONMENT "SEE ALSO"; do
    grep -q "^$section" <<< "$text" || fail "$page.1 has no $section section"
  done
done
grep -q "PICTAVO_FULLSCREEN" "$destdir$prefix/share/man/man1/pictavo-player.1" || fail "pictavo-player.1 leaves out the window options"

PICTAVO_DESTDIR=$destdir PICTAVO_PREFIX=$prefix "$source/scripts/uninstall.sh" > "$root/uninstall.log" 2>&1 ||
  fail "uninstall failed: $(cat "$root/uninstall.log")"
# Everything under DESTDIR was made by the installation, so nothing at all is left.
left=$(find "$destdir" -mindepth 1)
[ -z "$left" ] || fail "left after uninstall: $left"
echo "PASS: installed, ran and uninstalled under $destdir"
