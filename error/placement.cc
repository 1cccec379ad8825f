/*
 * Centres a window one axis at a time: size 600 in a span of 1000 starting at 100 lands at 300.
 */
#include "placement.h"

namespace quorvel_error {

namespace {

int CenterSpan(int start, int length, int size) {
  if (size >= length) return start;
  return start + (length - size) / 2;
}

}  // namespace

ScreenPoint CenterInWorkArea(const ScreenRect& work_area, int width, int height) {
  return {CenterSpan(work_area.x, work_area.width, width),
          CenterSpan(work_area.y, work_area.height, height)};
}

}  // namespace quorvel_error
