// A registry store of a benchmark's own, so that a run touches nothing of the machine's: the
// service library registered in it and the demo's devices imported, the receipt printer
// pointed at a virtual printer's TCP port.
#pragma once

#include <cstdint>
#include <filesystem>

namespace qlpos::bench {

// Points QLPOS_REGISTRY and XDG_STATE_HOME into folder (made if need be), registers the
// service library there (from the build's bin/ folder, closed again afterwards), imports
// scripts/demo/devices.reg and sets QL-80's IPPort to tcpPort. false when a step failed.
bool MakeDemoStore(const std::filesystem::path& folder, std::uint16_t tcpPort);

}  // namespace qlpos::bench
