// Where the daily logs and qvdesk.ini are kept.
#pragma once

#include <string>

// A program in a folder of its own user's (a build tree, a copy) keeps them
// beside itself. Installed for every user (under /opt, owned by root) the
// program's folder is not theirs, and a folder all users may write to would let
// one plant or erase another's logs, so each user keeps them in their own
// state and configuration folders, under the same names.
struct DataPlaces {
  bool beside_program;
  std::string log_folder;  // with a trailing separator
  std::string ini_path;
};

DataPlaces ChooseDataPlaces(const std::string& program_folder, bool program_folder_is_users_own,
                            const std::string& state_home, const std::string& config_home);
// The choice for the running program and user.
DataPlaces CurrentDataPlaces();
