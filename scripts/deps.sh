#!/bin/sh
# Installs the Debian packages the build and the tests need, when any is missing.
# Usage: scripts/deps.sh [build|package|test]   (default: test)
set -eu
want=${1:-test}

packages="cmake g++ make pkg-config libtag1-dev libxxhash-dev zlib1g-dev libmpg123-dev libkissfft-dev"
[ "$want" = package ] && packages="$packages dpkg-dev lintian"
[ "$want" = test ] && packages="$packages libgtest-dev tmux ffmpeg clang locales groff man-db dpkg-dev lintian python3 python3-mutagen id3v2 strace util-linux"

missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing" >&2
if [ "$(id -u)" = 0 ]; then sudo=""; else sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# shellcheck disable=SC2086
$sudo apt-get install -y -qq --no-install-recommends $missing >/dev/null
