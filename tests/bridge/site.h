// A web site of another origin than the bridge's: serves one HTML page at every path from
// 127.0.0.1 on a port of its own, until destroyed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace qlpos::test {

class CSite {
  public:
    explicit CSite(std::string page);
    ~CSite();
    CSite(const CSite&) = delete;
    CSite& operator=(const CSite&) = delete;
    std::uint16_t Port() const;

    struct State;

  private:
    std::unique_ptr<State> m_state;
};

}  // namespace qlpos::test
