// What a drag offers, told from its target names alone: when it enters, the
// data has not been asked for yet.
#pragma once

#include <string>
#include <vector>

namespace quorvel::webkit {

struct DragKinds {
  bool link = false;      // a link's address (a browser's link targets)
  bool files = false;     // a list of addresses without a link target: files
  bool fragment = false;  // text or markup
  bool operator==(const DragKinds&) const = default;
};

DragKinds ClassifyDragTargets(const std::vector<std::string>& targets);

}  // namespace quorvel::webkit
