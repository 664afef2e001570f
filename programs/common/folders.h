// The song merger's folders, in the drive form the programs use: C:\ is the
// user's home folder or the folder SONGMERGE_DRIVE_C names.
#pragma once

namespace songmerge {

inline constexpr const char* kBaseFolder = "C:\\songmerge\\";
inline constexpr const char* kDatabasesFolder = "C:\\songmerge\\databases\\";
inline constexpr const char* kSongTableFolder = "C:\\songmerge\\hymnDeck\\";
inline constexpr const char* kTemplateTable = "C:\\songmerge\\template\\songs.dbf";
inline constexpr const char* kTemplateMemo = "C:\\songmerge\\template\\songs.dbt";
// Copies of the song table taken before an operation rewrites it.
inline constexpr const char* kBackupFolder = "C:\\songmerge\\backups\\";
// The folders the buttons open on the desktop.
inline constexpr const char* kSongFolderToOpen = "C:\\songmerge\\hymndeck";
inline constexpr const char* kDatabasesFolderToOpen = "C:\\songmerge\\databases";

}  // namespace songmerge
