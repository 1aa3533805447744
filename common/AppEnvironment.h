#pragma once
// Where the programs find the user's folders, and which version they are. Used by both programs.

#include <cstdint>
#include <string>

// The home folder of the current user in the user database (getpwuid); empty when there is none.
std::string UserDatabaseHome();
using HomeLookup = std::string (*)();

// The user's home folder: $HOME when it is set and not empty, else userDatabaseHome(). Empty when that
// is not an absolute path.
std::string HomeFolder(HomeLookup userDatabaseHome = UserDatabaseHome);

// The user's Documents folder, with a trailing "/" (HOME below is HomeFolder(userDatabaseHome)):
//   1. $XDG_DOCUMENTS_DIR when it is set to an absolute path;
//   2. else the XDG_DOCUMENTS_DIR entry of the user-dirs file ($XDG_CONFIG_HOME/user-dirs.dirs, by default
//      HOME/.config/user-dirs.dirs) when it is absolute or relative to HOME ("$HOME/...");
//   3. else HOME/Documents.
// The empty text when none applies (no absolute home folder). The folder need not exist.
std::string GetSpecialFolderPath(HomeLookup userDatabaseHome = UserDatabaseHome);

// The folder for temporary files, with a trailing "/": $TMPDIR when it is an absolute path, else "/tmp/".
std::string GetTempDirectory();

// The programs' version (major, minor, release, build), from the project version of the build.
void GetAppFileVersion(std::uint16_t& Major, std::uint16_t& Minor, std::uint16_t& Release, std::uint16_t& Build);

// The four numbers in decimal joined by ".": 1, 2, 3, 45 gives "1.2.3.45".
std::string FormatVersionText(std::uint16_t Major, std::uint16_t Minor, std::uint16_t Release, std::uint16_t Build);

// Adds "/" at the end of a non-empty path that lacks it.
std::string WithTrailingSlash(std::string path);
