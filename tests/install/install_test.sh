#!/usr/bin/env bash
# Installs the build into a temporary prefix, moves the installed tree elsewhere (the programs
# must find their data from their own folder), and checks what an install gives: the installed
# programs run and find the standard kit, the desktop file, the MIME type and the metainfo
# validate, and in a MIME database merged with the system's, .rvx files and work files without
# that name get our type while texts that start like one do not.
# Arguments: the build folder, the source folder, the project's version.
set -euo pipefail
build=$1 source=$2 version=$3

work=$(mktemp -d)
program=""
cleanup() {
  if [ -n "$program" ]; then kill "$program" 2>/dev/null || true; wait "$program" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "install test: $*" >&2
  exit 1
}

# No program or library, built or installed, looks for libraries in the folder it is started
# from: an empty entry of its search path would be that folder.
searchesOnlyItsOwnFolders() {
  local binary path
  for binary in "$@"; do
    [ -f "$binary" ] || continue
    path=$(readelf -d "$binary" | sed -n 's/.*R\(UN\)\{0,1\}PATH.*\[\(.*\)\]/\2/p')
    [ -n "$path" ] || continue  # none at all: only the system's folders
    case ":$path:" in
      *::*) fail "$binary searches the current folder for libraries (search path '$path')" ;;
    esac
  done
}
searchesOnlyItsOwnFolders "$build"/bin/* "$build"/lib/tarvenoli/*

cmake --install "$build" --prefix "$work/installed" > "$work/install.log"
mv "$work/installed" "$work/moved"
prefix=$work/moved
share=$prefix/share
searchesOnlyItsOwnFolders "$prefix"/bin/* "$prefix"/lib*/tarvenoli/*

# The settings of a user who has chosen a device, so no device dialog opens at start.
cat > "$work/settings.ini" <<'INI'
[Software]
KVN\Tarvenoli%20Professional\CurrentVersion\MIDI%20Settings\Output=none
INI
# No data of the user running the test stands in for the installed data, and no unsaved changes
# another run left (the recovery file is in the state folder) stop the start-up with a question.
export QT_QPA_PLATFORM=offscreen TARVENOLI_NO_SPLASH=1 TARVENOLI_SETTINGS=$work/settings.ini XDG_DATA_HOME=$work/user-data \
  XDG_STATE_HOME=$work/user-state
unset TARVENOLI_DATA_DIR

"$prefix/bin/rvtool" --version | grep -qx "rvtool $version" || fail "rvtool --version does not say $version"
# rvtool reads a work file and reports a missing one with the file and the reason.
"$prefix/bin/rvtool" info "$source/fuzz/corpus/work_file/new_version.rvx" > "$work/info.json" ||
  fail "the installed rvtool could not read a work file"
grep -q '"signature"' "$work/info.json" || fail "rvtool info printed no document"
if "$prefix/bin/rvtool" info "$work/absent.rvx" 2> "$work/rvtool.err"; then
  fail "rvtool info of a missing file succeeded"
fi
grep -q "absent.rvx: No such file or directory" "$work/rvtool.err" || fail "rvtool did not name the missing file: $(cat "$work/rvtool.err")"

# The program starts headless and gets past the standard kit: asked to open a missing work
# file, it reports that file, which start-up does only after the kit was read.
if [ -x "$prefix/bin/vamelko" ]; then
  "$prefix/bin/vamelko" --version | grep -qx "vamelko $version" || fail "vamelko --version does not say $version"
  mkfifo "$work/stderr"
  "$prefix/bin/vamelko" "$work/absent.rvx" 2> "$work/stderr" &
  program=$!
  exec 3< "$work/stderr"
  reached=""
  while IFS= read -r -t 120 line <&3; do
    echo "$line" >> "$work/vamelko.err"
    case $line in
      *"Problems on rv.std"* | *"Drum Kit default file"*) fail "the installed program did not find its kit: $line" ;;
      *"FILE NOT FOUND!"*"absent.rvx"*) reached=yes; break ;;
    esac
  done
  [ -n "$reached" ] || fail "the installed program did not get through start-up: $(cat "$work/vamelko.err" 2>/dev/null)"
fi

# The installed help pages and kit are where the programs look.
[ -f "$share/tarvenoli/rv.std" ] || fail "no standard kit installed"
[ -f "$share/tarvenoli/help/index.html" ] || fail "no help pages installed"
for size in 16 22 24 32 48 64 128 256; do
  [ -f "$share/icons/hicolor/${size}x${size}/apps/tarvenoli.png" ] || fail "no ${size}px icon"
done
[ -f "$share/man/man1/rvtool.1" ] && [ -f "$share/man/man1/vamelko.1" ] || fail "no man pages"
bash -n "$share/bash-completion/completions/rvtool" || fail "the bash completion does not parse"
# The man page and the completion know every command and option that rvtool's help lists.
man_text=$(tr -d '\\' < "$share/man/man1/rvtool.1")
completion=$(cat "$share/bash-completion/completions/rvtool")
while read -r _ command usage; do
  grep -q "^\.BI\{0,1\} \"\{0,1\}$command[ \"]" <<< "$man_text" || grep -qx "\.B $command" <<< "$man_text" ||
    fail "rvtool.1 does not describe '$command'"
  grep -q "[\" ]$command[\" )]" <<< "$completion" || fail "the completion does not know '$command'"
  for option in $(grep -o -- '--[a-z]*' <<< "$usage" | sort -u); do
    grep -q -- "$option" <<< "$man_text" || fail "rvtool.1 does not mention $command $option"
    grep -q "$command) options=\"[^\"]*$option" <<< "$completion" || fail "the completion does not offer $command $option"
  done
done < <("$prefix/bin/rvtool" --help | grep '^  rvtool ')

desktop-file-validate "$share/applications/org.kvn.Tarvenoli.desktop"
xmllint --noout "$share/mime/packages/tarvenoli-mime.xml"
appstreamcli validate --no-net "$share/metainfo/org.kvn.Tarvenoli.metainfo.xml" > "$work/appstream.log" ||
  fail "appstreamcli: $(cat "$work/appstream.log")"
grep -q "release version=\"$version\"" "$share/metainfo/org.kvn.Tarvenoli.metainfo.xml" || fail "the metainfo names another version"

# The system's MIME database gives *.rvx to RealVideo; merged with ours, our type wins, by the
# glob for a .rvx file and by the signature for a work file without that name.
mkdir -p "$work/data/mime/packages"
cp /usr/share/mime/packages/*.xml "$share/mime/packages/tarvenoli-mime.xml" "$work/data/mime/packages/"
update-mime-database "$work/data/mime"
contentType() {
  XDG_DATA_HOME="$work/data" XDG_DATA_DIRS="$work/data" gio info -a standard::content-type "$1" |
    sed -n 's/.*standard::content-type: //p'
}
cp "$source/fuzz/corpus/work_file/new_version.rvx" "$work/song.rvx"
cp "$source/fuzz/corpus/work_file/new_version.rvx" "$work/new-song"
cp "$source/fuzz/corpus/work_file/old_version.rvx" "$work/old-song"
for file in "$work/song.rvx" "$work/new-song" "$work/old-song"; do
  type=$(contentType "$file")
  [ "$type" = application/x-tarvenoli-work ] || fail "$(basename "$file") is $type in the merged MIME database"
done
# Text that starts with a signature is not ours: a dated log and a note, each longer than a
# work file's header, without a name that tells.
for _ in $(seq 40); do echo "2026-03-14 12:00:01 started"; done > "$work/session-log"
for _ in $(seq 40); do echo "RV: the take from Tuesday"; done > "$work/note"
for file in "$work/session-log" "$work/note"; do
  type=$(contentType "$file")
  [ "$type" = text/plain ] || fail "a text starting '$(head -c 12 "$file")' is $type, not text/plain"
done
echo "install test: passed"
