#!/bin/sh
# Installs songmerge and copier with their tables into the songmerge base
# folder, the C:\songmerge\ of the programs: songmerge/ under the folder that
# SONGMERGE_DRIVE_C names, or under the home folder.
#
# Usage: scripts/install.sh [--start] [BUILD_FOLDER]    (default: build/release)
#        scripts/install.sh --uninstall
#
# Creates databases/, template/ and hymnDeck/ when missing; supplies the
# template song table (template/songs.dbf, .dbt: no records) and the sample
# collection databases/public-domain-hymns.dbf (.dbt), both made here with
# dbftool from data/; and makes databases/blank.dbf and hymnDeck/songs.dbf
# (with their .dbt) as copies of the template. A table that exists is never
# overwritten. The programs (songmerge, copier and dbftool) are replaced when
# the build holds other ones. songmerge and copier get menu entries
# (songmerge.desktop, copier.desktop in $XDG_DATA_HOME/applications, by
# default ~/.local/share/applications) and icons (in the hicolor icon theme
# there). With --start it then starts songmerge (copier while there is no
# songmerge).
#
# --uninstall removes the programs and the menu entries and icons, and never
# a table: the folders with the collections, the song table, the template and
# the backups stay as they are.
set -eu

start=no
uninstall=no
case "${1:-}" in
  --start) start=yes; shift ;;
  --uninstall) uninstall=yes; shift ;;
esac
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build/release}
dbftool=$build/programs/dbftool/dbftool
data_home=${XDG_DATA_HOME:-${HOME:?HOME is not set}/.local/share}
applications=$data_home/applications
icons=$data_home/icons/hicolor/scalable/apps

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

# A menu entry for a program of the base folder (a freedesktop desktop entry,
# format version 1.5): started in the base folder, with its own icon.
install_menu_entry() {
  program=$1 name=$2 generic=$3 comment=$4
  path=$(entry "$base" "$program")
  [ -x "$path" ] || return 0
  mkdir -p "$applications" "$icons"
  icon=$icons/$program.svg
  if [ ! -f "$icon" ] || ! cmp -s "$repo/data/icons/$program.svg" "$icon"; then
    cp "$repo/data/icons/$program.svg" "$icon"
    echo "installed $icon"
  fi
  # Exec quotes the path; within quotes \, ", ` and $ are escaped, and the
  # backslashes of that escaping are escaped once more for the string type;
  # a % is doubled.
  quoted=$(printf '%s' "$path" | sed -e 's/[\\"`$]/\\\\&/g' -e 's/%/%%/g')
  desktop=$applications/$program.desktop
  cat >"$desktop.new" <<ENTRY
[Desktop Entry]
Type=Application
Version=1.5
Name=$name
GenericName=$generic
Comment=$comment
Exec="$quoted"
Path=$base
Icon=$program
Terminal=false
Categories=Office;Database;
StartupNotify=true
ENTRY
  if [ -f "$desktop" ] && cmp -s "$desktop.new" "$desktop"; then
    rm -f "$desktop.new"
  else
    mv -f "$desktop.new" "$desktop"
    echo "installed $desktop"
  fi
}

# The menus and icon caches of the desktop hear of the change, where the
# tools for it are installed.
refresh_menus() {
  if command -v update-desktop-database >/dev/null 2>&1; then
    update-desktop-database "$applications" >/dev/null 2>&1 || true
  fi
  if command -v gtk-update-icon-cache >/dev/null 2>&1 && [ -f "$data_home/icons/hicolor/index.theme" ]; then
    gtk-update-icon-cache -q "$data_home/icons/hicolor" >/dev/null 2>&1 || true
  fi
  # Desktops that watch the folders see the new time.
  touch "$data_home/icons/hicolor" 2>/dev/null || true
}

drive=${SONGMERGE_DRIVE_C:-${HOME:?HOME is not set}}
if [ ! -d "$drive" ]; then
  echo "install.sh: $drive (drive C: of the programs) is not a folder" >&2
  exit 1
fi
base=$(entry "$drive" songmerge)

if [ "$uninstall" = yes ]; then
  # The programs and what makes them known to the desktop; no table.
  for program in songmerge copier dbftool; do
    path=$(entry "$base" "$program")
    if [ -f "$path" ]; then
      rm -f "$path"
      echo "removed $path"
    fi
  done
  for program in songmerge copier; do
    for file in "$applications/$program.desktop" "$icons/$program.svg"; do
      if [ -f "$file" ]; then
        rm -f "$file"
        echo "removed $file"
      fi
    done
  done
  [ -d "$data_home/icons/hicolor" ] && refresh_menus
  if [ -d "$base" ]; then
    echo "kept the tables in $base (databases, hymnDeck, template, backups)"
  fi
  exit 0
fi

if [ ! -x "$dbftool" ]; then
  echo "install.sh: $dbftool not found; build first (make build-release)" >&2
  exit 1
fi
make_folder "$base"
databases=$(entry "$base" databases)
template=$(entry "$base" template)
hymndeck=$(entry "$base" hymnDeck)
for made in "$databases" "$template" "$hymndeck"; do make_folder "$made"; done

install_program songmerge
install_program copier
install_program dbftool
install_menu_entry songmerge "Song Merger" "Song table merger" \
  "Move songs between song collections and the HymnDeck song table"
install_menu_entry copier "Song Merger Reset" "Song table reset" \
  "Put the song merger's blank collection and song table back to the template"
if [ -d "$applications" ]; then refresh_menus; fi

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
