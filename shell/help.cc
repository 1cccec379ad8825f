/*
 * Recognises a request for help and supplies the text. ClientMain asks after the engine's
 * subprocess check but before starting the toolkit, so help can be printed without a display.
 */
#include "shell/help.h"

#include <string_view>

bool AsksForHelp(int argc, char** argv) {
  // Starts at 1 because argv[0] is the program's own name.
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Only a whole argument matches; "--help=url" does not.
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

const char* HelpText() {
  // Adjacent literals join into one constant string that the caller must not free. It contains a
  // bare percent sign, so print it as plain text, as ClientMain does with fputs, never as a printf
  // format.
  return "Usage: quorvel-client [SWITCH...]\n"
         "The Quorvel desktop client: the service's client page in one window.\n"
         "\n"
         "  --url=ADDRESS                  start address (?version= is appended); a second\n"
         "                                 start hands it to the running client\n"
         "  --kiosk                        start full screen (F11 toggles full screen)\n"
         "  --cache-path=DIR               the engine's cache folder\n"
         "  --multi-threaded-message-loop  the program runs its own message loop\n"
         "  --off-screen-rendering-enabled draw the page off screen, with OpenGL\n"
         "  --transparent-painting-enabled with the above: a transparent page background\n"
         "  --mouse-cursor-change-disabled pages cannot change the mouse cursor\n"
         "  --remote-inspector-port=PORT   the engine's HTTP inspector on 127.0.0.1:PORT\n"
         "  --hardware-acceleration=never|always|on-demand|default\n"
         "                                 drawing with the GPU (default: the machine's)\n"
         "  --help, -h                     this text\n"
         "\n"
         "One client runs per desktop session: a second start shows the running one.\n"
         "Keys: F5 reload, F11 full screen, Ctrl+plus/minus/0 and Ctrl+wheel zoom\n"
         "(50-300 %, kept in qvdesk.ini), Ctrl+Shift+F12 the page's inspector.\n"
         "SIGTERM, SIGINT and SIGHUP close the client as its close box does.\n";
}
