#!/usr/bin/env bash
# Runs the README's examples verbatim, as a new user would: every fenced ```sh block, in order,
# in one shell, in a fresh home folder (its own configuration and documents folders, no session
# bus). README paths build/... are replaced by the built programs given on the command line.
#
# Blocks fenced ```text or ```json are shown, not run. A ```sh block right after the line
# "<!-- readme-test: not run ... -->" is not run (it builds or installs); its commands must
# exist. An indented code block is refused: fence it, so that it is either run or marked.
#
# Usage: run_readme.sh README.md BUILD_DIR SCRATCH_DIR PROGRAM...

set -euo pipefail

readme=$1 build=$2 scratch=$3
shift 3
source_dir=$(cd "$(dirname "$readme")" && pwd)

fail() {
  printf 'README test: %s\n' "$*" >&2
  exit 1
}

# README path (build/...) -> the program built here.
declare -A built
for file in "$@"; do
  [[ -x $file ]] || fail "$file is not built"
  [[ $file == "$build"/* ]] || fail "$file is outside the build folder $build"
  built["build/${file#"$build"/}"]=$file
done

# Every build/ path in the README is one of those programs, so it exists after scripts/run.
while read -r path; do
  [[ -n ${built[$path]+set} ]] ||
    fail "the README names $path, which is not where any program listed in tests/readme/CMakeLists.txt is built"
done < <(grep -oE '(^|[^A-Za-z0-9_./-])build/[A-Za-z0-9_./-]*[A-Za-z0-9_]' "$readme" |
  sed -E 's/^[^b]//' | sort -u)

rm -rf "$scratch"
mkdir -p "$scratch/home" "$scratch/work"
run_script=$scratch/readme.sh
skipped=$scratch/not-run.txt

# Splits the README: run blocks to the script, marked blocks to a list of commands.
awk -v run="$run_script" -v skip="$skipped" '
  function bad(what) { printf "README test: README.md line %d: %s\n", NR, what > "/dev/stderr"; failed = 1; exit 1 }
  BEGIN { print "set -eo pipefail" > run; blocks = 0 }
  fence == "" && /^```/ {
    lang = substr($0, 4); sub(/[ \t].*/, "", lang)
    if (lang != "sh" && lang != "text" && lang != "json") bad("a code block must be fenced ```sh (run), ```text or ```json, not \"" $0 "\"")
    fence = lang; marked = (lastText ~ /^<!-- readme-test: not run/); start = NR
    if (fence == "sh" && !marked) { blocks++; print "echo \"== README.md line " NR "\"" > run }
    next
  }
  fence != "" && /^```[ \t]*$/ { fence = ""; lastText = ""; next }
  fence == "sh" { print > (marked ? skip : run); next }
  fence != "" { next }
  /^(    |\t)/ && prevBlank && !inList { bad("indented code block: fence it as ```sh, ```text or ```json") }
  /^[ \t]*$/ { prevBlank = 1; next }
  { prevBlank = 0; lastText = $0; inList = ($0 ~ /^([-*+]|[0-9]+\.) / || (inList && $0 ~ /^  /)) }
  END {
    if (failed) exit 1
    if (fence != "") { printf "README test: README.md line %d: unclosed code block\n", start > "/dev/stderr"; exit 1 }
    if (blocks == 0) { print "README test: the README has no ```sh example to run" > "/dev/stderr"; exit 1 }
  }
' "$readme" || exit 1
touch "$skipped"

# The commands of the blocks that are not run exist: scripts of the repository, or programs.
while read -r word _; do
  [[ -z $word || $word == \#* || $word == -* ]] && continue
  if [[ $word == */* ]]; then
    [[ -x $source_dir/$word ]] || fail "the README runs $word, which is not an executable file of the repository"
  else
    command -v "$word" >/dev/null || fail "the README runs $word, which is not installed"
  fi
done <"$skipped"

# The README paths become this build's programs (longest first, so none is cut short).
script=$(<"$run_script")
while read -r path; do
  printf -v quoted '%q' "${built[$path]}"
  script=${script//"$path"/"$quoted"}
done < <(printf '%s\n' "${!built[@]}" | awk '{ print length, $0 }' | sort -rn | cut -d' ' -f2-)
printf '%s\n' "$script" >"$run_script"

# A new user: nothing from this environment but the search path, the time zone and the
# sanitizer options.
home=$scratch/home
keep=(PATH="$PATH")
for name in TZ LANG ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
  [[ -n ${!name+set} ]] && keep+=("$name=${!name}")
done
cd "$scratch/work"
env -i "${keep[@]}" HOME="$home" XDG_CONFIG_HOME="$home/.config" \
  DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent bash "$run_script" </dev/null ||
  fail "an example failed (the script run is $run_script)"
rm -rf "$scratch"
