// Where the program's data files are found: the current directory first (a relative setting
// means what it says), then the user's data folder, then the installed defaults.
#pragma once

#include <string>
#include <vector>

enum class DataKind {
    installed, // read only (protocol file, manufacturers, font): the installed copy serves
    user,      // the user's own (alarm file, focus file, ethers): seeded from the installed copy
};

struct DataFile {
    std::string path;               // what to open (the configured path when found nowhere)
    std::vector<std::string> tried; // every place looked at, in order
    bool found = false;
    bool in_current_directory = false; // found where the setting says, relative or absolute
};

// The user's data folder: $XDG_DATA_HOME/trivalon, by default ~/.local/share/trivalon.
std::string datafiles_user_dir();
// The installed defaults: $TRIVALON_DATADIR when set, else share/trivalon beside the program's
// bin/ (an installed prefix), else the run directory beside the program (a build tree). Empty
// when none exists.
std::string datafiles_installed_dir();

// Resolves a configured path. An absolute path, or a relative one that exists from the current
// directory, is used as it is. Otherwise the same relative path in the user's data folder, then
// in the installed defaults; a user file found only among the installed defaults is first
// copied into the user's data folder (made when missing). Never fails: a file found nowhere
// keeps its configured path, and tried lists the places for the caller's message.
DataFile datafiles_resolve(const std::string& configured, DataKind kind);

// "NAME not found; looked in A, B, C": the message for a required file found nowhere.
std::string datafiles_not_found(const std::string& name, const DataFile& file);
