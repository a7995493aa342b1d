// The INI store of the settings record.
#pragma once

#include "core/settings.h"

#include <string>

// The store used when --settings is not given:
// $XDG_CONFIG_HOME/Orvath Software/Trivalon/1.3.ini ($XDG_CONFIG_HOME defaults to ~/.config).
std::string settings_default_path();

// Fills s from the INI store at path, in table order. A value that is missing or does not fit
// its member is replaced by its default, in memory and in the store; a real a slider sets is
// kept within the slider's range (0 to 1); a missing store is created with every default. Texts
// are taken byte for byte. A store that cannot be read or is no INI text leaves s at its defaults
// and is not written (now or by a later save); that and a store that cannot be written are
// reported on standard error with the file's name. True when the store was read and written
// back.
bool settings_load(const char* path, Settings* s = &g_settings);
// Writes s to the store at path atomically (file_save_atomic), changing only the lines of the
// values it owns and keeping every other ("dbpath", "net size", anything unknown). Reals are
// written with six decimals, or with as many as they need to read back the same. True when
// written.
bool settings_save(const char* path, const Settings* s = &g_settings);
