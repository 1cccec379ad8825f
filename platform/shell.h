// The desktop: its default applications and the user's own folders.
#pragma once

#include <string>

namespace platform {

// Opens an address with the desktop's default application; false on failure.
bool OpenWithDefaultApplication(const std::string& uri);
// Starts the desktop's default application for the type of the file at path
// with that file, in working_folder. False, with why filled in, when there
// is no application for the type or it could not be started.
bool LaunchFileWithDefaultApplication(const std::string& path, const std::string& working_folder,
                                      std::string* why);

// The user's own data folder (XDG data home), without a trailing separator.
std::string UserDataDirectory();
// The user's state and configuration folders (XDG state and config homes),
// without a trailing separator.
std::string UserStateDirectory();
std::string UserConfigDirectory();
// Creates path and its parents; the last folder readable by the user only.
bool CreatePrivateDirectory(const std::string& path);

// The user's Documents and Desktop folders (XDG user directories, else
// $HOME/Documents and $HOME/Desktop), without a trailing separator. They
// may not exist; nothing is created.
std::string DocumentsDirectory();
std::string DesktopDirectory();

}  // namespace platform
