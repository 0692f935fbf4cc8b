// A port class's write path, for the port's thread_safety tests: each .cpp beside this header
// sends the remembered settings holding one lock or none, and clang's -Wthread-safety -Werror
// accepts or refuses that file.
#pragma once

#include "service/ports/port.h"

class CWriterPort : public CPort {
  public:
    bool SendSettings(CWriterPort& other);

  private:
    static DWORD SendAll(const BYTE*, DWORD count) { return count; }
};
