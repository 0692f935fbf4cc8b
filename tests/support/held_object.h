// A service object held the way a control object holds it, for tests that call a service
// object directly: created with one reference, released at the end (which closes it when it
// was left open).
#pragma once

#include "platform/automation/comptr.h"

namespace qlpos::test {

template <class T>
class Held {
  public:
    Held() : m_object(new T) {}
    ~Held() { m_object->Release(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    T* operator->() const { return m_object; }
    T* Get() const { return m_object; }

    LONG Open(const OLECHAR* deviceClass, const OLECHAR* deviceName) {
        CBstr cls(deviceClass);
        CBstr name(deviceName);
        return m_object->OpenService(cls.Get(), name.Get(), nullptr);
    }

  private:
    T* m_object;
};

}  // namespace qlpos::test
