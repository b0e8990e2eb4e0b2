#!/usr/bin/env bash
# Builds the Debian package with scripts/package, unpacks it into a temporary root and checks it
# as installed: every program and component is in its place and finds what it needs there, the
# installed programs run, the desktop entry, the AppStream metainfo and the activation file are
# right, and lintian finds no error.
#
# Usage: check_package.sh SOURCE_DIR SCRATCH_DIR VERSION COMPONENT_DIR

set -euo pipefail
source_dir=$1 scratch=$2 version=$3 component_dir=$4

failures=0
fail() {
  printf 'package test: %s\n' "$*" >&2
  failures=$((failures + 1))
}

rm -rf "$scratch"
mkdir -p "$scratch/out" "$scratch/root" "$scratch/home"
# The Release tree scripts/package uses: build/ of the source folder, unless one is named.
"$source_dir/scripts/package" "$scratch/out" >"$scratch/package.log" 2>&1 || {
  cat "$scratch/package.log" >&2
  echo "package test: scripts/package failed" >&2
  exit 1
}
debs=("$scratch"/out/korvo-planner_"$version"_*.deb)
deb=${debs[0]}
[[ -f $deb ]] || { echo "package test: no korvo-planner_${version}_<arch>.deb" >&2; exit 1; }
arch=$(dpkg --print-architecture)
[[ $deb == */korvo-planner_${version}_${arch}.deb ]] || fail "named $(basename "$deb"), not for $arch"
printf 'package: %s, %s bytes\n' "$(basename "$deb")" "$(stat -c %s "$deb")"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
usr=$root/usr
lib=$usr/$component_dir

# The library dependencies come from dpkg-shlibdeps.
depends=$(dpkg-deb -f "$deb" Depends)
for needed in 'libqt6widgets6' 'libqt6dbus6' 'libxml2' 'libsystemd0' 'libc6 (>= ' 'qt6-qpa-plugins'; do
  [[ $depends == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done

# Everything in its place.
for f in bin/orrelin bin/orrelin-ctl bin/korvo-plan bin/korvo-profile bin/gallet bin/pelterin \
  bin/brannock "$component_dir/libGallet.so" "$component_dir/Gallet.dat" \
  "$component_dir/NOTICE.md" "$component_dir/libTabbrin.so.1" "$component_dir/liblumisk.so" \
  share/korvo-planner/TipOfDay.txt share/korvo-planner/help/ReadMe.htm \
  share/applications/korvo-planner.desktop share/icons/hicolor/128x128/apps/korvo-planner.png \
  share/icons/hicolor/scalable/apps/korvo-planner.svg \
  share/metainfo/org.example.korvo_planner.metainfo.xml \
  share/dbus-1/services/Orrelin.Planner.service share/dbus-1/interfaces/Orrelin.Planner.xml \
  share/doc/korvo-planner/copyright; do
  [[ -e $usr/$f ]] || fail "not in the package: /usr/$f"
done
for program in orrelin orrelin-ctl korvo-plan korvo-profile gallet; do
  page=$usr/share/man/man1/$program.1.gz
  if [[ ! -f $page ]]; then
    fail "no manual page for $program"
  elif [[ $(zcat "$page" | sed 's/\\-/-/g') != *--version* ]]; then
    fail "the manual page of $program does not have its --help's options"
  fi
done

# Every program and component finds its libraries where the package puts them.
while IFS= read -r -d '' file; do
  if [[ $(file -b "$file") == ELF* ]]; then
    missing=$(ldd "$file" 2>&1 | grep 'not found' || true)
    [[ -z $missing ]] || fail "${file#"$root"} does not find: $missing"
  fi
done < <(find "$usr/bin" "$lib" -type f -print0)

# The programs run from there, in a fresh home without a session bus.
home=$scratch/home
mkdir -p "$home/runtime"
chmod 700 "$home/runtime"
run() {
  env -i PATH="$PATH" HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/runtime" \
    QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent "$@"
}
for program in orrelin orrelin-ctl korvo-plan korvo-profile gallet; do
  out=$(run "$usr/bin/$program" --version 2>&1) || fail "$program --version failed: $out"
  [[ $out == "$program (Korvo Planner) $version" ]] || fail "$program --version says: $out"
done
out=$(run "$usr/bin/gallet" select "M 31" 2>&1) || fail "gallet finds no M 31 in its catalog: $out"
report=$(run "$usr/bin/orrelin" --startup-report 2>&1) || fail "orrelin --startup-report failed: $report"
[[ $report == *"Data folder: $usr/share/korvo-planner"$'\n'* ]] ||
  fail "the planner does not take its help and tips from the package: $report"
[[ $report == *"Catalog: installed"* ]] || fail "the planner does not find Gallet: $report"

# The desktop entry and the software centres' description.
desktop-file-validate "$usr/share/applications/korvo-planner.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$usr/share/metainfo/org.example.korvo_planner.metainfo.xml" ||
  fail "AppStream metainfo"

# The activation file starts the installed planner.
service=$usr/share/dbus-1/services/Orrelin.Planner.service
exec_line=$(grep '^Exec=' "$service" || true)
[[ $exec_line == "Exec=/usr/bin/orrelin -Embedding" ]] || fail "activation file: $exec_line"
grep -qx 'Name=Orrelin.Planner' "$service" || fail "the activation file names no Orrelin.Planner"

# The OpenNGC notice in Debian's machine-readable format.
copyright=$usr/share/doc/korvo-planner/copyright
head -1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright is not machine-readable"
grep -q '^Files: catalog/data/Gallet.dat' "$copyright" && grep -q 'OpenNGC' "$copyright" &&
  grep -q '^License: CC-BY-SA-4.0$' "$copyright" || fail "copyright lacks the OpenNGC notice"

# lintian: no errors; its warnings are shown.
if command -v lintian >/dev/null; then
  lintian --fail-on error --tag-display-limit 0 "$deb" >"$scratch/lintian.txt" 2>&1 ||
    fail "lintian reports errors"
  cat "$scratch/lintian.txt"
else
  fail "lintian is not installed (scripts/packages.txt lists it)"
fi

if ((failures > 0)); then
  echo "package test: $failures failed checks (scratch folder $scratch)" >&2
  exit 1
fi
rm -rf "$scratch"
echo "package test: passed"
