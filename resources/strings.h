// The client's string table.
#pragma once

#include <string>

inline constexpr int IDS_APP_TITLE = 102;
inline constexpr int IDC_CLIENT = 109;
inline constexpr int IDS_OSR_WIDGET_CLASS = 110;

// The text of a string-table entry; empty for an unknown id.
std::string LoadStringResource(int id);
