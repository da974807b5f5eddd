#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy; tests/.clang-tidy leaves out the static analyser
# there) over every C++ source of the tree that the native build compiles, with the compile
# commands of build directory DIR (default build; configured first when it has none). Fails when
# anything is found. The web host's sources, compiled only by emscripten, are left out.
#
# A source found clean is not checked again while nothing it depends on changes: DIR/tidy-stamps
# keeps a stamp per clean source, named by a hash of the source, its compile command, every
# header it includes (as the build's dependency records list them), the .clang-tidy files, this
# script and the clang-tidy version. A source without an up-to-date dependency record (not built
# yet, or changed since its build) is always checked. A fresh build directory checks everything.
#   scripts/tidy.sh [DIR] [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
jobs=${2:-$(nproc)}
tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)
if [ -z "$tidy" ]; then
  echo "tidy.sh: clang-tidy not found (Debian package clang-tidy-14)" >&2
  exit 2
fi
[ -f "$dir/compile_commands.json" ] || cmake -S . -B "$dir" -G Ninja >/dev/null
root=$(pwd)
stamps="$dir/tidy-stamps"
mkdir -p "$stamps"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The sources to check, one "KEY FILE" a line; KEY is "-" when the source has no dependency
# record to key a stamp by.
ninja -C "$dir" -t deps >"$work/deps" 2>/dev/null || : >"$work/deps"
"$tidy" --version >"$work/version"
python3 - "$root" "$dir" "$stamps" "$work" >"$work/todo" <<'EOF'
import hashlib, json, os, re, shlex, sys, time

root, build, stamps, work = sys.argv[1:5]
wanted = re.compile("^" + re.escape(root) + "/(pc|kit|services|hunchlot|promo|platform|runner|tools|tests|bench)/")

# Object file -> its dependencies, from the build's records; stale records do not count.
deps, current = {}, None
with open(os.path.join(work, "deps")) as records:
    for line in records:
        if not line.startswith(" "):
            current = None
            m = re.match(r"^(\S+): #deps \d+, deps mtime \d+ \((\w+)\)", line)
            if m and m.group(2) == "VALID":
                current = os.path.normpath(m.group(1))
                deps[current] = []
        elif current is not None and line.strip():
            deps[current].append(line.strip())

digests = {}
def digest(path):
    if path not in digests:
        h = hashlib.sha256()
        try:
            with open(path, "rb") as f:
                h.update(f.read())
        except OSError:
            h.update(b"\0missing")
        digests[path] = h.hexdigest()
    return digests[path]

folders = ["pc", "kit", "services", "hunchlot", "promo", "platform", "runner", "tools", "tests", "bench"]
configs = [os.path.join(root, ".clang-tidy")] + sorted(
    os.path.join(d, ".clang-tidy") for folder in folders
    for d, _, files in os.walk(os.path.join(root, folder)) if ".clang-tidy" in files)
common = hashlib.sha256()
for path in [os.path.join(work, "version"), os.path.join(root, "scripts/tidy.sh")] + configs:
    common.update(digest(path).encode())

keys, sources = set(), 0
for entry in json.load(open(os.path.join(build, "compile_commands.json"))):
    source = entry["file"]
    if not wanted.match(source):
        continue
    sources += 1
    args = shlex.split(entry["command"])
    # The object's name as the build's records have it, relative to the build directory.
    obj = os.path.normpath(args[args.index("-o") + 1]) if "-o" in args else None
    if obj is None or obj not in deps:
        print("-", source)
        continue
    h = hashlib.sha256(common.digest())
    h.update(entry["command"].encode())
    for path in [source] + sorted(deps[obj]):
        h.update(digest(path).encode())
    key = h.hexdigest()
    keys.add(key)
    if not os.path.exists(os.path.join(stamps, key)):
        print(key, source)

with open(os.path.join(work, "sources"), "w") as f:
    f.write(str(sources))
# Stamps still current are kept fresh; others go after a week (a change undone within it finds
# its stamp again).
for name in os.listdir(stamps):
    path = os.path.join(stamps, name)
    if name in keys:
        os.utime(path)
    elif os.path.getmtime(path) < time.time() - 7 * 86400:
        os.remove(path)
EOF

echo "tidy.sh: checking $(wc -l <"$work/todo") of $(cat "$work/sources") sources (the others are" \
  "unchanged since their clean check)"

# One clang-tidy per source, JOBS at a time; a clean source gets its stamp. The compile commands
# may be the GCC build's: its warning options unknown to clang are not findings.
export tidy dir stamps work
status=0
tr '\n' '\0' <"$work/todo" | xargs -0 -r -P "$jobs" -n 1 sh -c '
  key=${1%% *} source=${1#* }
  log="$work/$(printf %s "$source" | tr / _).log"
  if "$tidy" -p "$dir" --quiet --extra-arg=-Wno-unknown-warning-option "$source" >"$log" 2>&1; then
    [ "$key" = - ] || : >"$stamps/$key"
    rm -f "$log"
  else
    exit 1
  fi' sh || status=$?

# Only the findings, without the warning counts.
for log in "$work"/*.log; do
  [ -e "$log" ] || continue
  grep -v -E '^([0-9]+ warnings?( and [0-9]+ errors?)? generated|Suppressed [0-9]+ warnings|Use -header-filter|Error while processing)' "$log" || true
done
if [ "$status" -ne 0 ]; then
  echo "tidy.sh: clang-tidy found problems" >&2
  exit 1
fi
echo "tidy.sh: no findings"
