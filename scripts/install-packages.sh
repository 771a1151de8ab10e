#!/usr/bin/env bash
# Installs those of the Debian packages named on the command line that are not installed yet;
# does nothing (and needs no root) when every one is. Non-interactive, so it runs unattended
# on a fresh machine as root (CI) or through sudo.
# Usage: install-packages.sh PACKAGE...
set -euo pipefail

missing=()
for p in "$@"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
((${#missing[@]})) || exit 0

echo "Installing: ${missing[*]}" >&2
as_root=()
if [[ $(id -u) -ne 0 ]]; then as_root=(sudo); fi
# Given on the command itself: sudo does not pass the caller's environment on. The lock timeout
# lets a second set-up wait for one still running (the Windows set-up beside the main one).
apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=1200)
"${apt[@]}" update -q >&2
"${apt[@]}" install -y -q --no-install-recommends "${missing[@]}" >&2
