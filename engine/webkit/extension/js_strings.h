// Script strings as UTF-8 and back, whole: NULs kept, a lone surrogate as
// U+FFFD (JavaScriptCore's own conversion stops at either).
#pragma once

#include <jsc/jsc.h>

#include <string>
#include <string_view>

namespace quorvel::renderer {

// Takes what the conversion needs from a new context, before its page runs;
// ForgetStrings lets it go (it refers to the context: call it when done).
void PrepareStrings(JSCContext* context);
void ForgetStrings(JSCContext* context);
// The value as text; a non-string is converted the way String() does.
std::string WholeString(JSCValue* value);
// A new script string; bytes that start no valid character become U+FFFD.
JSCValue* NewWholeString(JSCContext* context, std::string_view text);

}  // namespace quorvel::renderer
