// The demo's devices in a test's registry store: the service library registered and
// scripts/demo/devices.reg imported, for tests that open the devices by their names.
#pragma once

#include <cstdint>

namespace qlpos::test {

// Registers the service library in the current store and imports the demo's entries; a fatal
// test failure when a step fails (call it under ASSERT_NO_FATAL_FAILURE).
void RegisterDemoDevices();
// Points the demo's printer entry QL-80 at a virtual printer listening on tcpPort.
void PointDemoPrinterAt(std::uint16_t tcpPort);

}  // namespace qlpos::test
