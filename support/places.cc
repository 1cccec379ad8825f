/*
 * Picks one of two layouts for logs and settings, depending on whether the program's folder is the
 * user's own and writable. The choice is worked out anew on each call.
 */
#include "support/places.h"

#include "platform/files.h"
#include "platform/shell.h"
#include "support/module.h"

DataPlaces ChooseDataPlaces(const std::string& program_folder, bool program_folder_is_users_own,
                            const std::string& state_home, const std::string& config_home) {
  using platform::JoinPath;
  // Joining an empty last part gives log_folder its trailing separator, which the log code needs
  // because it appends file names directly.
  if (program_folder_is_users_own)
    return {true, JoinPath(JoinPath(program_folder, "log"), ""), JoinPath(program_folder, "qvdesk.ini")};
  return {false, JoinPath(JoinPath(JoinPath(state_home, "quorvel"), "log"), ""),
          JoinPath(JoinPath(config_home, "quorvel"), "qvdesk.ini")};
}

DataPlaces CurrentDataPlaces() {
  const std::string folder = ModuleDirectory();
  return ChooseDataPlaces(folder, platform::IsOwnWritableDirectory(folder), platform::UserStateDirectory(),
                          platform::UserConfigDirectory());
}
