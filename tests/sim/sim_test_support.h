// Helpers for the virtual printer's tests: hexadecimal byte literals and the host's end of a
// connection (a socket or an opened device node) with reads bounded in time.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"
#include "tests/support/hex.h"

namespace qlpos::sim::test {

constexpr auto kLimit = std::chrono::seconds(10);

using qlpos::test::Hex;  // "1B 70 00" -> {0x1B, 0x70, 0x00}
// The text's characters as bytes.
std::vector<BYTE> Bytes(std::string_view text);

// The host's side of one connection to the printer.
class CHostEnd {
  public:
    static CHostEnd ConnectTcp(std::uint16_t port);
    static CHostEnd OpenNode(const std::filesystem::path& path);
    CHostEnd(CHostEnd&& other) noexcept;
    CHostEnd& operator=(CHostEnd&&) = delete;
    ~CHostEnd();

    bool IsOpen() const { return m_fd >= 0; }
    bool Write(const std::vector<BYTE>& bytes);
    bool Write(std::string_view bytes);
    // Reads until `count` bytes came or the limit passed; returns what came.
    std::vector<BYTE> Read(std::size_t count,
                           std::chrono::milliseconds limit = std::chrono::milliseconds(kLimit));
    // The bytes already waiting, without waiting for more.
    std::vector<BYTE> ReadAvailable();
    // True when the printer hangs up (end of stream, or a hang-up on a terminal) in time.
    bool WaitHangUp(std::chrono::milliseconds limit = std::chrono::milliseconds(kLimit));
    void Close();

  private:
    explicit CHostEnd(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

}  // namespace qlpos::sim::test
