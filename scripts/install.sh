#!/bin/sh
# Installs songmerge and copier with their tables into the songmerge base
# folder, the C:\songmerge\ of the programs: songmerge/ under the folder that
# SONGMERGE_DRIVE_C names, or under the home folder.
#
# Usage: scripts/install.sh [--start] [BUILD_FOLDER]    (default: build/release)
#
# Creates databases/, template/ and hymnDeck/ when missing; supplies the
# template song table (template/songs.dbf, .dbt: no records) and the sample
# collection databases/public-domain-hymns.dbf (.dbt), both made here with
# dbftool from data/; and makes databases/blank.dbf and hymnDeck/songs.dbf
# (with their .dbt) as copies of the template. A table that exists is never
# overwritten. The programs are replaced when the build holds other ones.
# With --start it then starts songmerge (copier while there is no songmerge).
set -eu

start=no
if [ "${1:-}" = "--start" ]; then
  start=yes
  shift
fi
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build/release}
dbftool=$build/programs/dbftool/dbftool
if [ ! -x "$dbftool" ]; then
  echo "install.sh: $dbftool not found; build first (make build-release)" >&2
  exit 1
fi

# The song table's layout: hymn number, title, first line, words and music
# credits, tune name and meter (to find another tune for the words), a topic,
# the copyright line and the CCLI song number for licence reports, and the
# words as a memo (verses separated by a blank line, CR LF line breaks).
song_fields="TITLE:C:80 NUMBER:N:5:0 FIRSTLINE:C:80 AUTHOR:C:80 COMPOSER:C:80 TUNE:C:30 METER:C:20
  CATEGORY:C:30 COPYRIGHT:C:100 CCLI:C:10 WORDS:M"

# PARENT/NAME, where NAME is matched without regard to ASCII case as the
# programs match it (an exact match wins, a missing entry keeps NAME).
entry() {
  if [ -e "$1/$2" ]; then
    printf '%s\n' "$1/$2"
    return
  fi
  wanted=$(printf '%s' "$2" | tr 'A-Z' 'a-z')
  for found in "$1"/* "$1"/.*; do
    [ -e "$found" ] || continue
    if [ "$(basename "$found" | tr 'A-Z' 'a-z')" = "$wanted" ]; then
      printf '%s\n' "$found"
      return
    fi
  done
  printf '%s\n' "$1/$2"
}

make_folder() {
  if [ ! -d "$1" ]; then
    mkdir -p "$1"
    echo "created $1/"
  fi
}

# Copies SOURCE to FOLDER/NAME unless a file of that name is there.
supply() {
  target=$(entry "$2" "$3")
  if [ ! -e "$target" ]; then
    cp -n "$1" "$target"
    echo "created $target"
  fi
}

install_program() {
  built=$build/programs/$1/$1
  [ -x "$built" ] || return 0
  target=$(entry "$base" "$1")
  if [ -f "$target" ] && cmp -s "$built" "$target"; then return 0; fi
  # A new file moved into place: a copy that is running keeps its own.
  cp "$built" "$target.new"
  chmod 755 "$target.new"
  mv -f "$target.new" "$target"
  echo "installed $target"
}

drive=${SONGMERGE_DRIVE_C:-${HOME:?HOME is not set}}
if [ ! -d "$drive" ]; then
  echo "install.sh: $drive (drive C: of the programs) is not a folder" >&2
  exit 1
fi
base=$(entry "$drive" songmerge)
make_folder "$base"
databases=$(entry "$base" databases)
template=$(entry "$base" template)
hymndeck=$(entry "$base" hymnDeck)
for made in "$databases" "$template" "$hymndeck"; do make_folder "$made"; done

install_program songmerge
install_program copier

# The tables are made in a scratch folder and copied over only where missing.
# LC_ALL=C: tables made the same way on every machine.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# shellcheck disable=SC2086 # the field list is split on purpose
LC_ALL=C "$dbftool" create "$scratch/songs.dbf" --level 3 $song_fields >/dev/null
cp "$scratch/songs.dbf" "$scratch/hymns.dbf"
cp "$scratch/songs.dbt" "$scratch/hymns.dbt"
LC_ALL=C "$dbftool" append "$scratch/hymns.dbf" <"$repo/data/hymns.jsonl" >/dev/null

supply "$scratch/songs.dbf" "$template" songs.dbf
supply "$scratch/songs.dbt" "$template" songs.dbt
supply "$scratch/hymns.dbf" "$databases" public-domain-hymns.dbf
supply "$scratch/hymns.dbt" "$databases" public-domain-hymns.dbt
# The working tables start as copies of the template in place (the user's own
# template when there is one).
supply "$(entry "$template" songs.dbf)" "$databases" blank.dbf
supply "$(entry "$template" songs.dbt)" "$databases" blank.dbt
supply "$(entry "$template" songs.dbf)" "$hymndeck" songs.dbf
supply "$(entry "$template" songs.dbt)" "$hymndeck" songs.dbt

echo "songmerge base folder: $base"
[ "$start" = yes ] || exit 0
for program in songmerge copier; do
  path=$(entry "$base" "$program")
  if [ -x "$path" ]; then
    cd "$base"
    exec "$path"
  fi
done
echo "install.sh: neither songmerge nor copier is built in $build" >&2
exit 1
