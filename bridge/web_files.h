// The files the bridge serves over HTTP: the ES module client at /qlpos.js and the demo page
// at /. They are compiled in from bridge/web.
#pragma once

#include <string_view>

namespace qlpos::bridge {

extern const std::string_view kClientScript;
extern const std::string_view kDemoPage;

}  // namespace qlpos::bridge
