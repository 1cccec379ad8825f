// The user's page zoom, kept in qvdesk.ini beside the firewall flag
// ([zoom] percent) and given to every browser the client opens.
#pragma once

#include <string>

inline constexpr int kMinZoomPercent = 50;
inline constexpr int kMaxZoomPercent = 300;

// The stored zoom in per cent, within the limits; 100 when none is stored.
int ReadZoomPercent(const std::string& ini_path);
void WriteZoomPercent(const std::string& ini_path, int percent);

// The same for the user's qvdesk.ini (support/places.h).
int SavedZoomPercent();
void SaveZoomPercent(int percent);
