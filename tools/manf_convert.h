// The manufacturers file converter's reading of the IEEE registry and its vendor words.
#pragma once

#include <map>
#include <string>

// The vendor word for an organisation name; empty for unassigned and registry-held blocks.
std::string vendor_word(const std::string& organisation);

// Adds the MA-L prefixes of a registry file (oui.csv, or the oui.txt form otherwise) to
// *prefixes, six upper-case hexadecimal digits to organisation name. False when it cannot be
// opened.
bool registry_read(const std::string& path, std::map<std::string, std::string>* prefixes);
