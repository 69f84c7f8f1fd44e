#!/usr/bin/env bash
# What a distribution's package checks of an install: hardened binaries (stack protector,
# fortified calls, full RELRO, PIE), libraries in the programs' private folder whose file names
# are their SONAMEs, run paths that lead only there, no development link without headers, and
# the licence among the documentation, not the libraries.
# Arguments: the build folder.
set -euo pipefail
build=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "installed layout test: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$work/usr" > "$work/install.log"
prefix=$work/usr
libdir=$(cd "$prefix" && ls -d lib*/tarvenoli) || fail "no private library folder lib*/tarvenoli"

for file in $(cd "$prefix" && find . -path './lib*' \( -type f -o -type l \) | sed 's#^\./##'); do
  case $file in
    "$libdir"/*.so) ;;
    *) fail "$file lies among the libraries" ;;
  esac
  [ -L "$prefix/$file" ] && fail "$file is a link (a development link without headers)"
  soname=$(readelf -d "$prefix/$file" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [ "$soname" = "$(basename "$file")" ] || fail "$file has the SONAME '$soname'"
done
[ -f "$prefix/share/doc/tarvenoli/LICENSE" ] || fail "no LICENSE in share/doc/tarvenoli"

runPath() { readelf -d "$1" | sed -n 's/.*R\(UN\)\{0,1\}PATH.*\[\(.*\)\]/\2/p'; }
for program in "$prefix"/bin/*; do
  [ "$(runPath "$program")" = "\$ORIGIN/../$libdir" ] || fail "$program searches '$(runPath "$program")'"
done
for library in "$prefix/$libdir"/*.so; do
  path=$(runPath "$library")
  [ -z "$path" ] || [ "$path" = '$ORIGIN' ] || fail "$library searches '$path'"
done

for binary in "$prefix"/bin/* "$prefix/$libdir"/*.so; do
  dynamic=$(readelf -d "$binary")
  grep -q 'BIND_NOW\|FLAGS.*NOW' <<< "$dynamic" || fail "$binary is not bound at start (-z now)"
  grep -q GNU_RELRO <<< "$(readelf -lW "$binary")" || fail "$binary has no read-only relocations (-z relro)"
  symbols=$(readelf --dyn-syms -W "$binary")
  grep -q '__stack_chk_fail' <<< "$symbols" || fail "$binary has no stack protector"
done
for program in "$prefix"/bin/*; do
  grep -q 'Type:.*DYN' <<< "$(readelf -hW "$program")" || fail "$program is not position independent"
  grep -q '__[a-z]*printf_chk@\|__mem[a-z]*_chk@\|__str[a-z]*_chk@' <<< "$(readelf --dyn-syms -W "$program")" || fail "$program calls no fortified function"
done
echo "installed layout test: passed"
