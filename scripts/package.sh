#!/usr/bin/env bash
# Builds the Debian packages (debian/, with dpkg-buildpackage) into build/packages and checks
# them with lintian: qlpos, qlpos-dev, qlpos-ui-qt, qlpos-sim, python3-qlpos, qlpos-bridge
# and their -dbgsym packages. Only the shipped programs and libraries are built (no tests,
# no benchmarks); ccache keeps a second build short.
#
# QLPOS_JOBS sets the number of compile jobs (default: the machine's cores). The build runs
# in a copy of the tree under build/packages/src, as dpkg-buildpackage writes its packages
# beside the source folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup.sh

version=$(sed -n 's/^project(QLPOS VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
packaged=$(dpkg-parsechangelog -l debian/changelog -S Version)
if [[ "$version" != "$packaged" ]]; then
  echo "package: debian/changelog is at $packaged, CMakeLists.txt at $version:" \
    "add a changelog entry for $version" >&2
  exit 1
fi

out="$root/build/packages"
src="$out/src/qlpos-$version"
rm -rf "$out"
mkdir -p "$src"
# The tree as it is, edits included, without builds or the repository.
tar -C "$root" --exclude=./build --exclude=./.git --exclude='./obj-*' -cf - . | tar -C "$src" -xf -

# debhelper gives the build a home of its own; the cache stays the user's.
export CCACHE_DIR="${CCACHE_DIR:-$(ccache -k cache_dir 2>/dev/null || echo "$HOME/.cache/ccache")}"
export CCACHE_BASEDIR="$src"
jobs="${QLPOS_JOBS:-$(nproc)}"
export DEB_BUILD_OPTIONS="parallel=$jobs${DEB_BUILD_OPTIONS:+ $DEB_BUILD_OPTIONS}"
(cd "$src" && dpkg-buildpackage --build=binary --no-sign)

changes=$(ls "$out/src/qlpos_${version}"_*.changes)
mv "$out/src"/*.deb "$out/src"/*.changes "$out/src"/*.buildinfo "$out/"
changes="$out/$(basename "$changes")"
echo "package: lintian"
lintian --fail-on error "$changes"
ls -1 "$out"/*.deb
