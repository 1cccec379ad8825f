// What one caller-ID datagram says: "tel:" and the caller's number.
#pragma once

#include <cstddef>
#include <string>

inline constexpr size_t kCallerDatagramBytes = 32;  // only this much is read
inline constexpr size_t kCallerMinTextBytes = 15;   // "tel:" and at least 11 characters

struct CallerDatagram {
  enum Kind {
    kIgnored,   // does not begin with "tel:"
    kTooShort,  // "tel:" but fewer than 11 characters after it: the number was cut in transit
    kNumber,
  };
  Kind kind = kIgnored;
  std::string number;  // kNumber only: the bytes after "tel:", at most 28, no NUL
};

// The text is the first 32 bytes of the datagram, ended early by a NUL. The
// number's characters are not checked.
CallerDatagram ParseCallerDatagram(const char* data, size_t len);
