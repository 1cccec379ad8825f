#include "tests/fakes/fake_desk.h"

namespace fake {

Desk& Desk::Get() {
  static Desk desk;
  return desk;
}

void Desk::Reset() { Get() = Desk(); }

}  // namespace fake

namespace platform {

void BringWindowToFront(HWND top_level) {
  fake::Desk& desk = fake::Desk::Get();
  desk.brought_to_front.push_back(top_level);
  desk.active[top_level] = true;
}

bool IsWindowActive(HWND top_level) { return fake::Desk::Get().active[top_level]; }

void RequestAttention(HWND top_level) {
  if (!IsWindowActive(top_level)) fake::Desk::Get().attention_requests.push_back(top_level);
}

bool IsFullScreen(HWND top_level) { return fake::Desk::Get().full_screen[top_level]; }
void SetFullScreen(HWND top_level, bool full_screen) { fake::Desk::Get().full_screen[top_level] = full_screen; }

InstanceResult ClaimSessionInstance(const std::string&, const std::string&,
                                    std::function<void(const std::string&)> on_later_start) {
  fake::Desk::Get().on_later_start = std::move(on_later_start);
  return fake::Desk::Get().claim;
}

}  // namespace platform
