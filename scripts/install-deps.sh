#!/bin/sh
# Installs the Debian packages the build and the tests need, when any is missing.
# Usage: install-deps.sh [test|run|bench|fuzz|docs]
set -e
purpose=${1:-test}
pkgs="build-essential cmake ninja-build pkg-config libicu-dev libsqlite3-dev libgtest-dev libgmock-dev python3"
case "$purpose" in
  test)  pkgs="$pkgs python3-dbf python3-dbfread libdbd-xbase-perl qt6-base-dev fonts-dejavu-core locales sqlite3 gdal-bin" ;;
  run)   pkgs="$pkgs qt6-base-dev fonts-dejavu-core" ;;
  bench) pkgs="$pkgs libbenchmark-dev python3-dbf python3-dbfread libdbd-xbase-perl qt6-base-dev fonts-dejavu-core sqlite3" ;;
  fuzz)  pkgs="$pkgs clang libclang-rt-dev" ;;
  docs)  pkgs="doxygen" ;;
esac
missing=""
for p in $pkgs; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q || true
  apt-get install -y -q --no-install-recommends $missing
else
  echo "Missing packages. Run: sudo apt-get install$missing" >&2
  exit 1
fi
