// What a drag offers, told from its target names alone: when it enters, the
// data has not been asked for yet.
#pragma once

#include <string>
#include <vector>

namespace quorvel::webkit {

// A link: a browser's link targets. Files (a bare address list) and text are not.
bool IsLinkDrag(const std::vector<std::string>& targets);

}  // namespace quorvel::webkit
