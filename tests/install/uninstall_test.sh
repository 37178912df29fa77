#!/usr/bin/env bash
# make install and make uninstall under a DESTDIR and a PREFIX that hold the characters shells,
# globs and CMake lists read as syntax ([ ], ;, *, $, blanks, quotes). Beside the places Pictavo
# installs into lie files of the user's own, inside Pictavo's directories too, and a decoy
# outside DESTDIR where a path split at a ";" would land. After install and uninstall the tree
# must be exactly as it was: every installed file gone, the directories install created gone,
# everything else untouched.
# usage: uninstall_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1 source=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

root=$(mktemp -d /tmp/pictavo-uninstall-test-XXXXXX)
trap 'rm -rf "$root"' EXIT

# Every path under DIR with its kind, one a line, in a stable order.
tree() { (cd "$1" && find . -printf '%y %p\n' | LC_ALL=C sort); }

# DESTDIR (under this case's directory) | PREFIX
cases=(
  'dest [1]|/usr/local'
  'dest|/opt/pic [x]'
  'dest;semi|/opt/a;b'
  'with space *|/opt/st*r $HOME'
  "d\$x 'q'|/opt/\`id\`\"\$(id)\"/p"
)
n=0
for entry in "${cases[@]}"; do
  n=$((n + 1))
  destdir=$root/$n/${entry%%|*} prefix=${entry#*|}
  here="DESTDIR='$destdir' PREFIX='$prefix'"
  mkdir -p "$destdir$prefix/share/pictavo" "$destdir$prefix/bin" "$destdir$prefix/share/man/man1" ||
    fail "$here: cannot set up"
  echo mine > "$destdir$prefix/share/pictavo/notes.txt"
  echo mine > "$destdir$prefix/bin/other-tool"
  echo mine > "$destdir$prefix/share/man/man1/other.1"
  if [[ $prefix == *";"* ]]; then
    mkdir -p "$destdir${prefix#*;}/bin" && echo mine > "$destdir${prefix#*;}/bin/pictavo"
  fi
  before=$(tree "$root/$n")

  # -o build: the build tree is there already; the recipe is what is tried here.
  make -s -C "$source" -o build install BUILD_DIR="$build" DESTDIR="$destdir" PREFIX="$prefix" \
    > "$root/install.log" 2>&1 || fail "$here: make install failed: $(cat "$root/install.log")"
  for f in bin/pictavo libexec/pictavo/pictavo-player share/man/man1/pictavo.1; do
    [ -f "$destdir$prefix/$f" ] || fail "$here: make install did not install $f"
  done
  [ "$(cat "$destdir$prefix/share/pictavo/notes.txt")" = mine ] || fail "$here: make install replaced a file of the user's"

  make -s -C "$source" uninstall DESTDIR="$destdir" PREFIX="$prefix" > "$root/uninstall.log" 2>&1 ||
    fail "$here: make uninstall failed: $(cat "$root/uninstall.log")"
  after=$(tree "$root/$n")
  [ "$before" = "$after" ] ||
    fail "$here: the tree differs after install and uninstall:$(diff <(echo "$before") <(echo "$after"))"
done

# Installed in place (no DESTDIR) the desktop's databases are made; make uninstall takes away
# what they gained, into a fresh prefix or one where another program has its MIME type and
# desktop entry, whose databases are then as they were.
for kind in fresh shared; do
  prefix="$root/in place [$kind];*/usr"
  mkdir -p "$prefix"
  if [ "$kind" = shared ]; then
    mkdir -p "$prefix/share/mime/packages" "$prefix/share/applications"
    cat > "$prefix/share/mime/packages/other.xml" << 'XML'
<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="application/x-other-thing"><comment>Other thing</comment><glob pattern="*.other"/></mime-type>
</mime-info>
XML
    printf '[Desktop Entry]\nType=Application\nName=Other\nExec=true %%f\nMimeType=application/x-other-thing;\n' \
      > "$prefix/share/applications/other.desktop"
    update-mime-database "$prefix/share/mime" 2> /dev/null && update-desktop-database "$prefix/share/applications" ||
      fail "cannot make the other program's databases"
  fi
  before=$(tree "$(dirname "$prefix")")
  make -s -C "$source" -o build install BUILD_DIR="$build" PREFIX="$prefix" > "$root/install.log" 2>&1 ||
    fail "$kind: make install in place failed: $(cat "$root/install.log")"
  [ -f "$prefix/share/mime/application/x-pictavo-show.xml" ] || fail "$kind: make install left the MIME database as it was"
  grep -q "pictavo.desktop" "$prefix/share/applications/mimeinfo.cache" || fail "$kind: make install left the desktop database as it was"
  make -s -C "$source" uninstall PREFIX="$prefix" > "$root/uninstall.log" 2>&1 ||
    fail "$kind: make uninstall in place failed: $(cat "$root/uninstall.log")"
  after=$(tree "$(dirname "$prefix")")
  [ "$before" = "$after" ] || fail "$kind: the tree differs after install and uninstall:$(diff <(echo "$before") <(echo "$after"))"
  if [ "$kind" = shared ]; then
    grep -q "x-pictavo-show" "$prefix/share/mime/mime.cache" && fail "the MIME database still knows Pictavo's type"
    grep -q "pictavo.desktop" "$prefix/share/applications/mimeinfo.cache" && fail "the desktop database still names Pictavo"
    grep -q "x-other-thing" "$prefix/share/mime/mime.cache" || fail "the MIME database lost the other program's type"
  fi
done

# A record of an earlier Pictavo, one path a line, is read as files; a line that names a place
# outside PREFIX is left alone.
legacy=$root/legacy
mkdir -p "$legacy/usr/local/bin" "$legacy/usr/local/share/pictavo" "$legacy/etc"
echo program > "$legacy/usr/local/bin/pictavo"
echo mine > "$legacy/etc/keep"
printf '%s\n' /usr/local/bin/pictavo /etc/keep /usr/local/../../etc/keep > "$legacy/usr/local/share/pictavo/install_manifest.txt"
make -s -C "$source" uninstall DESTDIR="$legacy" PREFIX=/usr/local > "$root/legacy.log" 2>&1 ||
  fail "make uninstall of an earlier record failed: $(cat "$root/legacy.log")"
[ ! -e "$legacy/usr/local/bin/pictavo" ] || fail "make uninstall left a file of an earlier record"
[ ! -e "$legacy/usr/local/share/pictavo/install_manifest.txt" ] || fail "make uninstall left the earlier record"
[ "$(cat "$legacy/etc/keep")" = mine ] || fail "make uninstall removed a file outside PREFIX that a record named"

# A second uninstall finds no record and says so, touching nothing.
make -s -C "$source" uninstall DESTDIR="$destdir" PREFIX="$prefix" > "$root/again.log" 2>&1 &&
  fail "a second make uninstall succeeded"
grep -q "nothing to uninstall" "$root/again.log" || fail "a second make uninstall said: $(cat "$root/again.log")"
echo "PASS: ${#cases[@]} hostile DESTDIR and PREFIX pairs installed and uninstalled exactly"
