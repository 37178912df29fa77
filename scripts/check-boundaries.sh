#!/usr/bin/env bash
# Checks the layers and where outside libraries may be used, from the #include lines of every
# C and C++ source outside the build trees. Exits 1 and names each offending line.
set -euo pipefail
cd "$(dirname "$0")/.."

# Which project folders the code of a layer may include: each layer sees only those below it.
# base/ holds the operating-system helpers and sits under everything.
# One line a layer, "folder: folders it may include".
LAYERS=(
  "base: base"
  "platform: base platform"
  "display: base platform display"
  "player: base platform display player"
  "authoring: base platform display player authoring"
  "inspect: base platform display player authoring inspect"
  "tools: base platform display player authoring inspect tools"
  "exporter: base platform display player exporter"
)

# Where an outside library's headers may be included, as "header name pattern: folders". The
# pattern is an extended regular expression for the start of the header's name.
LIBRARIES=(
  "SDL: platform/sdl/"
  "libav|libsw: platform/media/ platform/export/ authoring/picture/"
  "emscripten: platform/web/"
  "archive\\.h|archive_entry\\.h: inspect/archive_input"
  "httplib: tools/studio/ tests/tools/studio_ bench/studio_bench"
)

includes=$(find . \( -path './build*' -o -path './.git' -o -name node_modules \) -prune -o \
             -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.hpp' -o -name '*.cc' \) -print |
           sed 's|^\./||' | sort | xargs -r grep -nE '^\s*#\s*include\s*[<"]' || true)

failed=0
fail() {
  echo "$1" >&2
  failed=1
}

for layer in "${LAYERS[@]}"; do
  folder=${layer%%:*}
  allowed=" ${layer#*:} "
  while IFS= read -r line; do
    [[ -z $line ]] && continue
    target=$(sed -E 's/^[^:]*:[0-9]+:\s*#\s*include\s*"([^/"]+)\/.*/\1/' <<<"$line")
    [[ $target == "$line" ]] && continue
    [[ -d $target ]] || continue  # a header beside the file, not another folder of the project
    if [[ $allowed != *" $target "* ]]; then
      fail "$line"
      fail "  $folder/ may include only: ${layer#*: }"
    fi
  done < <(grep -E "^$folder/[^:]*:[0-9]+:\s*#\s*include\s*\"" <<<"$includes" || true)
done

for library in "${LIBRARIES[@]}"; do
  pattern=${library%%:*}
  folders=${library#*: }
  while IFS= read -r line; do
    [[ -z $line ]] && continue
    file=${line%%:*}
    ok=0
    for folder in $folders; do
      [[ $file == "$folder"* ]] && ok=1
    done
    if [[ $ok == 0 ]]; then
      fail "$line"
      fail "  headers matching ^($pattern) may be included only in: $folders"
    fi
  done < <(grep -E ":[0-9]+:\s*#\s*include\s*[<\"]($pattern)" <<<"$includes" || true)
done

# The page's code belongs to the browser host, the studio's page to the studio; their tests
# drive a browser from tests/web and tests/studio.
while IFS= read -r file; do
  fail "$file"
  fail "  browser code (.js, .mjs, .html) may live only in: platform/web/ tools/studio/page/ tests/web/ tests/studio/"
done < <(find . \( -path './build*' -o -path './.git' -o -name node_modules -o -path ./platform/web -o -path ./tests/web \
           -o -path ./tools/studio/page -o -path ./tests/studio \) \
           -prune -o -type f \( -name '*.js' -o -name '*.mjs' -o -name '*.html' \) -print | sed 's|^\./||')

exit $failed
