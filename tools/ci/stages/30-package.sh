#!/usr/bin/env bash
# The Debian package, built once from the release build and checked as a player would
# get it: lintian, desktop-file-validate and appstreamcli on the package, the notice
# against the programs it carries, then the package unpacked into a temporary root
# (dpkg-deb -x) and its own velmora run from there with an empty home: a headless
# autoplay run, `velmora validate` and `velmora --version`, watched by strace for any
# write outside that home.
#
# The package is compressed with gzip here rather than xz: the same files, and about
# four minutes of processor time less (xz on the 441 MB of stems); the release
# package (`cmake --build --preset release --target package`) keeps xz.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../../.."
release=build/release
out=build/package
rm -rf "$out"
mkdir -p "$out"

echo "package: building it from $release"
cpack --config "$release/CPackConfig.cmake" -B "$out" -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log"; exit 1; }
debs=("$out"/velmora_*_amd64.deb)
deb=${debs[0]}
[[ -f "$deb" ]] || { echo "package: cpack made no velmora_*_amd64.deb"; cat "$out/cpack.log"; exit 1; }
version=$(dpkg-deb -f "$deb" Version)
echo "package: $(basename "$deb"), $(($(stat -c %s "$deb") / 1048576)) MiB, version $version"

echo "package: lintian (no error or warning; its one override is explained in packaging/velmora.lintian-overrides)"
# lintian says once that it would rather not run as root, which CI is.
status=0
lintian --fail-on error,warning "$deb" >"$out/lintian.txt" 2>&1 || status=$?
grep -v '^running with root privileges' "$out/lintian.txt" || true
((status == 0)) || { echo "package: lintian found errors or warnings (status $status)"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$work/root
dpkg-deb -x "$deb" "$root"

echo "package: desktop entry and AppStream metainfo"
desktop-file-validate "$root"/usr/share/applications/*.desktop
appstreamcli validate --no-net --explain "$root"/usr/share/metainfo/*.metainfo.xml

echo "package: the notice against the programs it carries"
tools/package/check-notice.sh THIRD-PARTY-NOTICES.md --shipped "$root/usr/bin/velmora" "$root/usr/bin/velmora-services" \
  --helper "$root/usr/libexec/velmora/velmora-bake"

# The installed game, run from the unpacked root with nothing of this machine's user:
# an empty home, no XDG variables, a working folder and a temporary folder of its own.
home=$work/home
cwd=$work/cwd
tmp=$work/tmp
mkdir -p "$home" "$cwd" "$tmp"
find "$root" -printf '%p %s %T@\n' | sort >"$work/root-before.txt"
installed() {
  (cd "$cwd" && env -i HOME="$home" PATH=/usr/bin:/bin TMPDIR="$tmp" LANG=C.UTF-8 \
    strace -f -qq -o "$work/trace.$1" -e trace=%file -e status=successful "$root/usr/bin/velmora" "${@:2}")
}

echo "package: velmora --version"
installed version --version >"$work/version.txt"
grep -q "^velmora $version\\b" "$work/version.txt" || {
  echo "package: velmora --version says \"$(cat "$work/version.txt")\", not version $version"
  exit 1
}

echo "package: velmora --headless --song odetojoy --difficulty hard --autoplay"
installed run --headless --song odetojoy --difficulty hard --autoplay >"$work/run.json"
cat "$work/run.json"
grep -q '"finished":true' "$work/run.json" || { echo "package: the installed game did not finish the run"; exit 1; }
total=$(sed -n 's/.*"notes_total":\([0-9]*\).*/\1/p' "$work/run.json")
caught=$(sed -n 's/.*"notes_caught":\([0-9]*\).*/\1/p' "$work/run.json")
[[ -n "$total" && "$total" -gt 0 && "$caught" == "$total" ]] || {
  echo "package: the autoplay run caught ${caught:-no} notes of ${total:-none}"
  exit 1
}

echo "package: velmora validate"
installed validate validate >"$work/validate.txt" || { cat "$work/validate.txt"; exit 1; }
tail -n 1 "$work/validate.txt"

# Every successful call that makes, changes or removes a file, by path: open with a
# writing flag, mkdir, rename, unlink, link, symlink, truncate, chmod, utime.
echo "package: nothing written outside the home folder"
awk -v home="$home" -v cwd="$cwd" '
  function path(s) { if (match(s, /"[^"]*"/)) return substr(s, RSTART + 1, RLENGTH - 2); return "" }
  function report(p) {
    if (p == "") return
    if (p !~ /^\//) p = cwd "/" p
    if (index(p, home "/") == 1 || p == home) return
    if (p ~ /^\/dev\//) return
    print "  " p "  (" $0 ")"; bad = 1
  }
  / (open|openat|creat)\(/ && /O_WRONLY|O_RDWR|O_CREAT|O_TRUNC/ { report(path($0)); next }
  / (mkdir|mkdirat|unlink|unlinkat|rmdir|truncate|chmod|fchmodat|utimensat|symlinkat|symlink)\(/ { report(path($0)); next }
  / (rename|renameat|renameat2|link|linkat)\(/ {
    line = $0; report(path(line)); sub(/"[^"]*"/, "", line); report(path(line)); next
  }
  END { exit bad }
' "$work"/trace.* || { echo "package: the installed game wrote outside its home folder (above)"; exit 1; }
find "$root" -printf '%p %s %T@\n' | sort >"$work/root-after.txt"
diff "$work/root-before.txt" "$work/root-after.txt" || { echo "package: the installed game changed its own files"; exit 1; }
[[ -z "$(find "$cwd" "$tmp" -mindepth 1)" ]] || { echo "package: files left in the working or temporary folder"; ls -lA "$cwd" "$tmp"; exit 1; }
echo "package: wrote only under its home: $(cd "$home" && find . -type f | sort | tr '\n' ' ')"
echo "package: all checks passed"
