// The client's string table.
#pragma once

#include <string>

#include "resources/resource.h"

// The product's name, as the window title and the page's soft info give it.
inline constexpr char kProductName[] = "Quorvel餐饮管理系统";

// The text of a string-table entry; empty for an unknown id.
std::string LoadStringResource(int id);
