#!/usr/bin/env bash
# Checks that THIRD-PARTY-NOTICES.md keeps up with what the programs link.
#   check-notice.sh NOTICE --shipped PROGRAM... [--helper PROGRAM...]
# Every shared library a program loads (ldd: direct and through other libraries), and
# every library it names to open at run time (a "libX.so.N" among its strings, as
# dlopen takes them, with what that library loads in turn), is traced to its Debian
# package and that package's source package, which must have a row in the notice's
# tables. A shipped program (the game, the server) may link nothing
# whose row names the GPL without a choice ("... or GPL-2") or an exception; a helper
# (velmora-bake, a program of its own) may, and its rows may stand in either table.
# Exit status 1 lists every library missing from the notice, or under the GPL, with the
# licence its Debian copyright file gives, so the row to add is plain.
set -euo pipefail

notice=${1:?usage: check-notice.sh NOTICE --shipped PROGRAM... [--helper PROGRAM...]}
shift
shipped=()
helpers=()
list=""
for arg in "$@"; do
  case "$arg" in
    --shipped) list=shipped ;;
    --helper) list=helper ;;
    *)
      [[ -n "$list" ]] || { echo "check-notice: name --shipped or --helper before $arg" >&2; exit 2; }
      [[ -x "$arg" ]] || { echo "check-notice: $arg is not a program" >&2; exit 2; }
      if [[ $list == shipped ]]; then shipped+=("$arg"); else helpers+=("$arg"); fi ;;
  esac
done
((${#shipped[@]} > 0)) || { echo "check-notice: no --shipped program" >&2; exit 2; }

# The notice's rows: "| `source` | libraries | licence |", each under the heading of
# its table: the shipped programs' table, or velmora-bake's.
declare -A rowLicence rowTable
table=""
while IFS= read -r line; do
  case "$line" in
    "## Libraries linked by velmora"*) table=shipped ;;
    "## velmora-bake"*) table=helper ;;
    "## "*) table="" ;;
  esac
  if [[ -n "$table" && "$line" =~ ^\|\ \`([^\`]+)\`\ \|[^|]*\|\ *([^|]*[^|\ ])\ *\|$ ]]; then
    rowLicence[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]}
    rowTable[${BASH_REMATCH[1]}]=$table
  fi
done <"$notice"
((${#rowLicence[@]} > 0)) || { echo "check-notice: no table rows read from $notice" >&2; exit 2; }

# A licence keeps the GPL out when it names none, or only the LGPL, or offers a choice,
# or carries an exception (the GCC runtime's).
gplFree() {
  local l=$1
  [[ "$l" =~ (^|[^L])GPL ]] || return 0
  [[ "$l" == *" or "* || "$l" == *[Ee]xception* ]]
}

# Debian's file lists name a library under /lib or /usr/lib as its package put it there;
# ldd may give the other spelling of the merged /usr.
librariesOf() {
  ldd "$1" | awk '/=>/ && $3 ~ /^\// {print $3} /not found/ {print "MISSING:" $1}'
  # Libraries named to be opened at run time, found by the dynamic linker's cache.
  local soname path
  while IFS= read -r soname; do
    path=$(ldconfig -p | awk -v n="$soname" '$1 == n && /x86-64/ {print $NF; exit}')
    [[ -n "$path" ]] || continue
    echo "$path"
    ldd "$path" | awk '/=>/ && $3 ~ /^\// {print $3}'
  done < <(strings -a "$1" | grep -E '^lib[A-Za-z0-9_+.-]+\.so(\.[0-9]+)*$' | sort -u)
}
declare -A packageOf
lookUp() {
  local paths=() p
  for p in "$@"; do
    paths+=("$p")
    case "$p" in
      /usr/*) paths+=("${p#/usr}") ;;
      *) paths+=("/usr$p") ;;
    esac
  done
  local owner path
  while IFS= read -r line; do
    owner=${line%%: *}
    path=${line#*: }
    packageOf[$path]=${owner%%:*}
  done < <(dpkg -S "${paths[@]}" 2>/dev/null || true)
}

fail=0
check() {
  local kind=$1 program=$2
  local libs=() lib
  mapfile -t libs < <(librariesOf "$program" | awk '!seen[$0]++')
  for lib in "${libs[@]}"; do
    if [[ "$lib" == MISSING:* ]]; then
      echo "$(basename "$program"): ${lib#MISSING:} is not found on this system"
      fail=1
    fi
  done
  local real=()
  for lib in "${libs[@]}"; do [[ "$lib" == MISSING:* ]] || real+=("$lib"); done
  lookUp "${real[@]}"
  for lib in "${real[@]}"; do
    local pkg=${packageOf[$lib]:-${packageOf[${lib#/usr}]:-${packageOf[/usr$lib]:-}}}
    if [[ -z "$pkg" ]]; then
      echo "$(basename "$program"): $lib comes from no Debian package; only Debian's libraries may be linked"
      fail=1
      continue
    fi
    local source
    source=$(dpkg-query -W -f='${source:Package}' "$pkg")
    local licence=${rowLicence[$source]:-}
    if [[ -z "$licence" ]]; then
      local stated
      stated=$(awk '/^Files: \*/ {f = 1} f && /^License:/ {print; exit}' "/usr/share/doc/$pkg/copyright" 2>/dev/null)
      echo "$(basename "$program"): $(basename "$lib") (package $pkg, source $source) has no row in $notice;" \
        "its copyright file says: ${stated:-see /usr/share/doc/$pkg/copyright}"
      fail=1
    elif [[ $kind == shipped && ${rowTable[$source]} != shipped ]]; then
      echo "$(basename "$program"): $(basename "$lib") (source $source) is listed only for velmora-bake," \
        "but this shipped program links it"
      fail=1
    elif [[ $kind == shipped ]] && ! gplFree "$licence"; then
      echo "$(basename "$program"): $(basename "$lib") (source $source) is under $licence:" \
        "no library under the GPL may be linked into a shipped program"
      fail=1
    fi
    seen[$source]=1
  done
}

declare -A seen
for program in "${shipped[@]}"; do check shipped "$program"; done
for program in "${helpers[@]}"; do check helper "$program"; done
if ((fail)); then
  echo "check-notice: $notice does not match what the programs link (see above)"
  exit 1
fi
echo "check-notice: every library that ${#shipped[@]} shipped and ${#helpers[@]} helper programs link is in $notice (${#seen[@]} source packages)"
for source in "${!rowLicence[@]}"; do
  [[ -n "${seen[$source]:-}" ]] || echo "check-notice: note: $source is listed but no program checked links it"
done
