#pragma once

#include <string>

// The search for the plug-in's shipped files (pattern lists, pattern images,
// icons) among the host's icon directories.

// The directory, ending in "/", that holds the file: first
// $REZE_LOCATION/icons/, then each entry of XBMLANGPATH (a trailing "%B" cut
// off). Empty when none holds it; with report set, an error then names the
// file and the places searched. An empty name gives the default directory.
std::string FindIconDir(const std::string& fileName, bool report);

// True when the file can be opened for reading.
bool FileExists(const std::string& path);
