// The script that hands a caller's number to the page.
#pragma once

#include <string>

// `phoneCall("...");` with the number as a JavaScript string literal that the
// page's phoneCall receives unchanged and that cannot end early: quotes,
// backslashes, control characters, "<" (so "</script>" stays inert) and every
// non-ASCII character are written as escapes, so the script is plain ASCII.
// Bytes that are not valid UTF-8 arrive as U+FFFD, one per maximal invalid
// sequence (as a browser's UTF-8 decoder reads them).
std::string BuildPhoneCallScript(const std::string& number);

// Only the literal, quotes included.
std::string JavaScriptStringLiteral(const std::string& utf8);
