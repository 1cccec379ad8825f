// The places the client writes to, checked once at start: a client that
// cannot keep its logs, settings, cookies or cache still runs, but says so.
#pragma once

#include <string>
#include <vector>

#include "support/places.h"

struct UnwritablePlace {
  std::string folder;
  std::string effect;     // what will not work
  std::string effect_zh;  // the same, for the user's box
};

// cookie_folder and cache_folder are made when missing (the user's alone),
// as the engine would; so is the user's own log and settings folder. A log
// folder beside the program is not: there, no folder means no logs, by choice.
std::vector<UnwritablePlace> FindUnwritablePlaces(const DataPlaces& places, const std::string& cookie_folder,
                                                  const std::string& cache_folder);
// One line for standard error.
std::string UnwritablePlaceLine(const UnwritablePlace& place);
// The text of the one box that names them all.
std::string UnwritablePlacesText(const std::vector<UnwritablePlace>& places);
// The cache folder the engine uses when no --cache-path is given.
std::string DefaultCacheFolder();

// Checks the running client's places: one line on standard error for each
// that cannot be written, and one box for all of them once the main loop
// runs. cache_path: the --cache-path value, or empty.
void ReportUnwritablePlaces(const std::string& cache_path);
