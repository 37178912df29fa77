#!/usr/bin/env bash
# The Debian packages as make deb makes them, from this build tree into a private directory:
# Debian's lintian finds no error and no warning in them, the package holds the programs and the
# desktop's files where make install puts them, its description says what Pictavo does, and the
# debug package holds each program's debug information under its build ID.
# usage: package_test.sh BUILD_DIR
set -uo pipefail
build=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v lintian > /dev/null || fail "lintian is not installed (make deps installs it)"

out=$(mktemp -d /tmp/pictavo-package-test-XXXXXX)
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$out" > "$out/cpack.log" 2>&1 || fail "cpack failed: $(cat "$out/cpack.log")"
debs=("$out"/pictavo_*.deb) dbgsyms=("$out"/pictavo-dbgsym_*.ddeb)
[ -f "${debs[0]}" ] && [ -f "${dbgsyms[0]}" ] || fail "cpack did not make both packages: $(ls "$out")"
deb=${debs[0]} dbgsym=${dbgsyms[0]}

root_option=()
[ "$(id -u)" -ne 0 ] || root_option=(--allow-root)
lintian --fail-on error,warning "${root_option[@]}" "$deb" "$dbgsym" > "$out/lintian.log" 2>&1 ||
  fail "lintian: $(cat "$out/lintian.log")"

# Each program's debug information is in the debug package under the program's build ID.
dpkg-deb -x "$deb" "$out/root" && dpkg-deb -x "$dbgsym" "$out/root" || fail "the packages do not unpack"
for program in usr/bin/pictavo usr/libexec/pictavo/pictavo-player usr/libexec/pictavo/pictavo-export; do
  id=$(readelf -n "$out/root/$program" | sed -n 's/^ *Build ID: //p')
  debug=$out/root/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
  [ -n "$id" ] && [ -f "$debug" ] || fail "no debug information for /$program (build ID '$id')"
  sections=$(readelf -S "$debug" 2> /dev/null)
  grep -q debug_line <<< "$sections" || fail "the debug file of /$program holds no line table"
done

contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
for f in usr/bin/pictavo usr/libexec/pictavo/pictavo-player usr/libexec/pictavo/pictavo-export \
         usr/share/man/man1/pictavo.1.gz usr/share/doc/pictavo/copyright usr/share/doc/pictavo/changelog.gz \
         usr/share/thumbnailers/pictavo.thumbnailer usr/share/applications/pictavo.desktop \
         usr/share/mime/packages/pictavo.xml; do
  grep -qx "./$f" <<< "$contents" || fail "the package does not hold /$f"
done

description=$(dpkg-deb -f "$deb" Description)
for word in render photographs "web pages" thumbnail; do
  grep -qi "$word" <<< "$description" || fail "the package's description does not mention $word: $description"
done
echo "PASS: $(basename "$deb") is lintian clean and holds what Pictavo installs"
