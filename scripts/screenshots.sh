#!/bin/sh
# Makes the pictures of the README from a build: docs/songmerge.png (the
# sample hymns as the collection open at start, three of them in the song
# table) and docs/copier.png. Needs no display.
#
# Usage: scripts/screenshots.sh [BUILD_FOLDER]    (default: build/release)
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build/release}
dbftool=$build/programs/dbftool/dbftool
drive=$(mktemp -d)
trap 'rm -rf "$drive"' EXIT

# The menu entries of this scratch installation stay in the scratch folder.
SONGMERGE_DRIVE_C=$drive XDG_DATA_HOME=$drive/share "$repo/scripts/install.sh" "$build" >/dev/null
base=$drive/songmerge
for extension in dbf dbt; do
  cp "$base/databases/public-domain-hymns.$extension" "$base/databases/blank.$extension"
done
LC_ALL=C "$dbftool" dump "$base/databases/public-domain-hymns.dbf" | head -n 3 |
  LC_ALL=C "$dbftool" append "$base/hymnDeck/songs.dbf" >/dev/null

cd "$base"
SONGMERGE_DRIVE_C=$drive QT_QPA_PLATFORM=offscreen ./songmerge --screenshot "$repo/docs/songmerge.png"
SONGMERGE_DRIVE_C=$drive QT_QPA_PLATFORM=offscreen ./copier --screenshot "$repo/docs/copier.png"
echo "wrote docs/songmerge.png and docs/copier.png"
