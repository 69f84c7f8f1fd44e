#!/usr/bin/env bash
# A packager's CPPFLAGS, CXXFLAGS and LDFLAGS reach every compile and link of a fresh configure.
# Arguments: the source folder, the CMake generator.
set -euo pipefail
source=$1 generator=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "packager flags test: $*" >&2
  exit 1
}
CPPFLAGS=-DPACKAGER_CPPFLAG CXXFLAGS=-fno-plt LDFLAGS=-Wl,--build-id=sha1 \
  cmake -S "$source" -B "$work" -G "$generator" -DVAMELKO_GUI=OFF -DBUILD_TESTING=OFF > "$work/configure.log"
commands=$(grep '"command"' "$work/compile_commands.json")
[ -n "$commands" ] || fail "no compile commands"
while read -r command; do
  grep -q -- -DPACKAGER_CPPFLAG <<< "$command" || fail "CPPFLAGS missing from: $command"
  grep -q -- -fno-plt <<< "$command" || fail "CXXFLAGS missing from: $command"
done <<< "$commands"
grep -q -- '-Wl,--build-id=sha1' "$work/build.ninja" || fail "LDFLAGS missing from the links"
echo "packager flags test: passed"
