// What `quorvel-client --help` prints: every switch, on one screen.
#pragma once

// Whether the arguments ask for help (--help or -h anywhere).
bool AsksForHelp(int argc, char** argv);
const char* HelpText();
