#include "support/places.h"

#include "platform/files.h"
#include "platform/shell.h"
#include "support/module.h"

DataPlaces ChooseDataPlaces(const std::string& program_folder, bool program_folder_is_users_own,
                            const std::string& state_home, const std::string& config_home) {
  if (program_folder_is_users_own) return {true, program_folder + "/log/", program_folder + "/qvdesk.ini"};
  return {false, state_home + "/quorvel/log/", config_home + "/quorvel/qvdesk.ini"};
}

DataPlaces CurrentDataPlaces() {
  const std::string folder = ModuleDirectory();
  return ChooseDataPlaces(folder, platform::IsOwnWritableDirectory(folder), platform::UserStateDirectory(),
                          platform::UserConfigDirectory());
}
