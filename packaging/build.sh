#!/usr/bin/env bash
# The release workflow: builds the Debian package and the Windows zip from
# clean build folders (build/package, and build/mingw, whose workflow runs
# the whole suite under Wine on its way), then checks `cmake --install`
# (check_install.sh) and each artifact as a user gets it (check_deb.sh,
# check_zip.sh). RELEASING.md lists what it needs; .ci/run
# installs that and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(Pelorin VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=build/package/pelorin_${version}_amd64.deb
zip=build/mingw/Pelorin-${version}-win64.zip

export WINEDEBUG=-all
export WINEPREFIX="$PWD/build/mingw/wineprefix"
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=wine
# Without address-space randomisation, as the mingw preset runs Wine: this
# Wine has no preloader, and a randomised heap can take the page Wine maps
# at a fixed address (cmake/mingw-w64.cmake).
wine=(setarch -R "$wine")

rm -rf build/package build/mingw build/package-check

start=$SECONDS
cmake --workflow --preset package
echo "package workflow: $((SECONDS - start)) s"

start=$SECONDS
mkdir -p "$WINEPREFIX"
"${wine[@]}" wineboot -i < /dev/null > /dev/null 2>&1
cmake --workflow --preset mingw
echo "mingw workflow: $((SECONDS - start)) s"

start=$SECONDS
status=0
bash packaging/check_install.sh build/package build/package-check/install ||
  status=1
bash packaging/check_deb.sh "$deb" build/package-check/deb || status=1
bash packaging/check_zip.sh "$zip" build/package/Pelorin build/package-check/zip ||
  status=1
echo "checks: $((SECONDS - start)) s"
if [ "$status" -ne 0 ]; then
  echo "release workflow: a check failed"
  exit 1
fi
echo "release workflow: $deb and $zip built and checked"
