// Text an application hands to a control object: UTF-16 as it is, or UTF-8, converted once
// on the way in. Every method that takes text takes a Text, so both forms work alike; a
// method given ill-formed UTF-8 answers OPOS_E_ILLEGAL and does not reach the service
// object.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/opos/opos.h"

namespace opos {

class Text {
  public:
    Text(std::u16string_view text) : m_view(text) {}
    Text(const std::u16string& text) : m_view(text) {}
    Text(const char16_t* text) : m_view(text ? text : u"") {}
    // UTF-8.
    Text(std::string_view text);
    Text(const std::string& text) : Text(std::string_view(text)) {}
    Text(const char* text) : Text(std::string_view(text ? text : "")) {}
    // Holds a view of its own buffer, so it stays where it was made.
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;

    // False for ill-formed UTF-8 (View() is then empty).
    bool Valid() const { return m_valid; }
    std::u16string_view View() const { return m_view; }

  private:
    std::u16string m_converted;  // the UTF-16 form of UTF-8 input
    std::u16string_view m_view;  // the caller's UTF-16 text, or m_converted
    bool m_valid = true;
};

// UTF-16 text from the service object as UTF-8 (an unpaired surrogate becomes U+FFFD).
std::string ToUtf8(std::u16string_view text);

// Runs call on the UTF-16 form of an in/out UTF-8 text and gives its final value back as
// UTF-8; OPOS_E_ILLEGAL, without calling, when the text is not well-formed UTF-8.
Long WithUtf8(std::string& text, const std::function<Long(std::u16string&)>& call);

}  // namespace opos
