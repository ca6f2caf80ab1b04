#!/usr/bin/env bash
# Installs what the project needs on a Debian 12 machine; skips what is present.
set -euo pipefail
source=${BASH_SOURCE[0]}
[[ $source == */* ]] || source=./$source
here=$(cd "${source%/*}" && pwd)

# A machine found complete before, whose package database, package list and locales have not
# changed since, is complete still: no program is started to say so (./run.sh runs this first at
# every call). The mark lies in the user's cache, outside the tree ($QVU_SETUP_CHECKED names
# another place: the scripts' tests keep theirs apart).
checked=${QVU_SETUP_CHECKED:-${XDG_CACHE_HOME:-${HOME:-/nonexistent}/.cache}/qvu/setup-checked}
if [[ -f $checked && $checked -nt /var/lib/dpkg/status && $checked -nt $here/packages.txt &&
      $checked -nt /usr/lib/locale/locale-archive && $checked -nt /etc/locale.gen ]]; then
  exit 0
fi

# One dpkg-query over every package (a run each would cost a tenth of a second apiece): a package
# it does not list as installed, or does not know at all, is missing.
wanted=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  wanted+=("$pkg")
done < "$here/packages.txt"
declare -A installed_now=()
if ((${#wanted[@]})); then
  while read -r pkg status; do
    [[ "$status" == "install ok installed" ]] && installed_now[$pkg]=1
  done < <(dpkg-query -W -f='${Package} ${Status}\n' "${wanted[@]}" 2>/dev/null || true)
fi
missing=()
for pkg in "${wanted[@]}"; do
  [[ -n "${installed_now[$pkg]:-}" ]] || missing+=("$pkg")
done

if ((${#missing[@]})); then
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  echo "setup: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  # Packaged services (the TFTP server among them) never start here: tests run their own.
  policy=/usr/sbin/policy-rc.d
  own_policy=0
  if [[ ! -e $policy ]]; then
    printf '#!/bin/sh\nexit 101\n' | "${sudo_cmd[@]}" tee "$policy" >/dev/null
    "${sudo_cmd[@]}" chmod 755 "$policy"
    own_policy=1
  fi
  # The policy goes again whether the install worked or not.
  installed=0
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null ||
    installed=$?
  if ((own_policy)); then "${sudo_cmd[@]}" rm -f "$policy"; fi
  ((installed == 0)) || exit "$installed"
fi

# The core sets the en_US.UTF-8 character-type locale and fails without it.
if ! locale -a 2>/dev/null | grep -qiE '^en_US\.utf-?8$'; then
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  echo "setup: generating en_US.UTF-8"
  if ! grep -qE '^en_US.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'en_US.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  fi
  "${sudo_cmd[@]}" locale-gen >/dev/null
fi

# Marked complete only now, after both checks; a cache that cannot be written costs the checks
# again next time, nothing else.
{ mkdir -p "${checked%/*}" && touch "$checked"; } 2>/dev/null || true
