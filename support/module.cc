/*
 * Finds the program's folder as the parent of its executable path.
 */
#include "support/module.h"

#include "platform/files.h"

std::string ModuleDirectory() { return platform::ParentFolder(platform::ModuleFileName()); }
