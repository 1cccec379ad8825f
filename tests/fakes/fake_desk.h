// A recording stand-in for the desktop's attention, full-screen and
// one-client-per-session services, for unit tests.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/attention.h"
#include "platform/single_instance.h"

namespace fake {

struct Desk {
  std::vector<HWND> brought_to_front;
  std::vector<HWND> attention_requests;
  std::map<HWND, bool> active, full_screen;
  // What ClaimSessionInstance answers, and the function it was given.
  platform::InstanceResult claim;
  std::function<void(const std::string&)> on_later_start;

  static Desk& Get();
  static void Reset();
};

}  // namespace fake
