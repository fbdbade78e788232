#!/usr/bin/env bash
# Starts the editor with the pictures (or batch files) named after it:
#   ./kavrelin.sh photo.jpg
# On a fresh Debian machine it first installs what the build needs (the list in
# build-packages.txt) and builds an optimised editor in build-release/; later
# starts only rebuild what changed.
#   ./kavrelin.sh --setup-only [cmake options...]
# only installs and configures (CI runs this step itself; KV_BUILD_DIR names
# another build folder, and the options are handed to cmake).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${KV_BUILD_DIR:-$root/build-release}"
setup_only=0
cmake_args=()
if [ "${1:-}" = --setup-only ]; then
  setup_only=1
  shift
  cmake_args=("$@")
  set --
fi
say() { echo "kavrelin.sh: $*" >&2; }

mapfile -t packages < <(sed 's/#.*//' "$root/build-packages.txt" | tr -s ' \t' '\n' | sed '/^$/d')
# The packages are checked once: the list that was found installed is kept in
# the build folder, and only a changed list is checked again.
checked="$build/.packages-checked"
wanted="${packages[*]}"
missing=()
if [ ! -f "$checked" ] || [ "$(cat "$checked")" != "$wanted" ]; then
  installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null | grep ' install ok installed$' || true)
  for p in "${packages[@]}"; do
    grep -q "^$p " <<<"$installed" || missing+=("$p")
  done
fi
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  say "step 1 of 3: installing ${#missing[@]} packages as root${sudo:+ through sudo} (a few minutes on a fresh machine): ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  # Installing what the editor needs never removes a package of the user's:
  # apt's plan is read first, and one that removes anything is refused with
  # the packages named; --no-remove holds should the plan change meanwhile.
  plan=$(LC_ALL=C apt-get install -s --no-install-recommends "${missing[@]}" 2>&1) || {
    say "apt-get cannot install the packages the editor needs:"
    echo "$plan" >&2
    exit 1
  }
  removed=$(awk '$1 == "Remv" { print $2 }' <<<"$plan" | paste -sd' ')
  if [ -n "$removed" ]; then
    say "refused: installing them would remove these packages of yours: $removed"
    say "nothing was installed or removed; install the packages above by hand once you have decided what to keep"
    exit 1
  fi
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends --no-remove "${missing[@]}"
fi

if [ ! -f "$build/build.ninja" ] || [ ${#cmake_args[@]} -gt 0 ]; then
  say "step 2 of 3: configuring the build in $build (under a minute)"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF "${cmake_args[@]}" >&2
fi
record_packages() {
  [ -f "$checked" ] && [ "$(cat "$checked")" = "$wanted" ] || printf '%s' "$wanted" >"$checked"
}
if [ "$setup_only" -eq 1 ]; then
  record_packages
  exit 0
fi

# A start with nothing changed since the last build runs the editor at once:
# ninja's own check (it globs the source folders again) costs a second or
# more on a large tree and prints its "no work to do". Any file or folder of
# the tree newer than the stamp of the last build means build again.
stamp="$build/.built-by-kavrelin.sh"
changed() {
  [ -f "$stamp" ] && [ -x "$build/bin/kavrelin" ] || return 0
  [ -n "$(find "$root" \( -path "$build" -o -path "$root/.git" -o -path "$root/build*" \) -prune \
    -o -newer "$stamp" -print -quit 2>/dev/null)" ]
}
if changed; then
  # No count of the steps up front: ninja's dry run cannot see past the check
  # of the source folders, so it would count that check's two steps alone.
  first=""
  [ -f "$stamp" ] || first="; a first build takes about 11 CPU-minutes (under 2 minutes on 8 cores; far less with a warm compiler cache)"
  say "step 3 of 3: building the editor with $(nproc) jobs at once$first; ninja shows its compile and link steps as [done/total]"
  # The stamp is taken before the build, so a file saved during it counts as
  # changed next time. Only a build that does something is shown.
  touch "$stamp.next"
  set +e
  cmake --build "$build" --target kavrelin harlok 2>&1 |
    grep --line-buffered -v -e '^ninja: no work to do\.$' -e 'Re-checking globbed directories' >&2
  status=("${PIPESTATUS[@]}")
  set -e
  [ "${status[0]}" -eq 0 ] || exit "${status[0]}"
  mv -f "$stamp.next" "$stamp"
fi
record_packages

exec "$build/bin/kavrelin" "$@"
