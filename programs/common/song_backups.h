// Copies of the song table taken before an operation rewrites it: a user's
// songs.dbf is irreplaceable work. Each backup is the table and its memo
// file under the table's name with the date and time added
// (songs-20260514-093012.dbf and .dbt). Every backup younger than 30 days
// is kept, and the newest 20 of each table whatever their age; older ones
// beyond those are removed.
#pragma once

#include <string>
#include <vector>

namespace songmerge {

inline constexpr int kBackupsKept = 20;
inline constexpr int kBackupDaysKept = 30;

// Copies the table (an engine path) and its memo file (.dbt or .fpt beside
// it, when there is one) into the folder, made when missing; `stamp` is the
// date and time as YYYYMMDD-HHMMSS. A table that does not exist is not
// copied. Returns the backup files written. Errors are the file streams'.
std::vector<std::string> BackUpTable(const std::string& table, const std::string& folder, const std::string& stamp,
                                     int keep = kBackupsKept);

// The local date and time as BackUpTable takes it.
std::string BackupStamp();

}  // namespace songmerge
