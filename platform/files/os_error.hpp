#pragma once
#include <string>
#include <system_error>

namespace tervalon::files {

// The display text of a failed system call: the system's message and its code,
// "No such file or directory (os error 2)".
inline std::string os_error_text(int code) {
  return std::system_category().message(code) + " (os error " + std::to_string(code) + ")";
}

inline std::string os_error_text(const std::error_code& error) {
  if (error.category() == std::system_category() || error.category() == std::generic_category()) {
    return os_error_text(error.value());
  }
  return error.message();
}

}  // namespace tervalon::files
