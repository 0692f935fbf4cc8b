// The bridge's log: one line per connection, refusal and error on standard error (where
// systemd's journal takes it). Card data never goes here.
#pragma once

#include <string>

namespace qlpos::bridge {

void Log(const std::string& line);

}  // namespace qlpos::bridge
