// The UI thread on Linux.
#include <unistd.h>

#include "platform/window.h"

namespace platform {

// GTK runs on the process's main thread, whichever loop the program chose,
// and the main thread's id is the process id.
bool IsUiThread() { return gettid() == getpid(); }

}  // namespace platform
