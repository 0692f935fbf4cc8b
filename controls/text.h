// Text an application hands to a control object: UTF-16 as it is, or UTF-8, converted once
// on the way in. Every method that takes text takes a Text, so both forms work alike; a
// method given ill-formed UTF-8 answers OPOS_E_ILLEGAL and does not reach the service
// object. A text the method gives back (a by-reference parameter) is a TextOut: the caller's
// UTF-16 or UTF-8 string, read as the initial value and written with the answer. The four
// tracks MSR.WriteTracks writes are a Tracks.
#pragma once

#include <array>
#include <cstddef>
#include <span>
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

// The caller's string behind a by-reference text parameter. Made for one call: the call reads
// Wide() and writes its answer there, then Commit() hands the answer to the caller's string.
class TextOut {
  public:
    TextOut(std::u16string& text) : m_wide(&text) {}
    // UTF-8: converted in, and the answer converted back (an unpaired surrogate becomes
    // U+FFFD).
    TextOut(std::string& text);
    TextOut(const TextOut&) = delete;
    TextOut& operator=(const TextOut&) = delete;

    // False when the caller's UTF-8 is ill-formed (the call then does not happen).
    bool Valid() const { return m_valid; }
    std::u16string* Wide() { return m_wide; }
    void Commit();

  private:
    std::u16string m_converted;     // the UTF-16 form of a UTF-8 caller's string
    std::u16string* m_wide;         // the caller's UTF-16 string, or m_converted
    std::string* m_utf8 = nullptr;  // the UTF-8 caller's string
    bool m_valid = true;
};

// The four tracks' data of MSR.WriteTracks (1 to 4; "" for a track not written), each UTF-16
// or UTF-8.
class Tracks {
  public:
    static constexpr std::size_t kCount = 4;

    Tracks(const Text& track1, const Text& track2 = u"", const Text& track3 = u"",
           const Text& track4 = u"");
    // The first tracks from a list (more than four is not valid).
    Tracks(std::span<const std::u16string> tracks);
    Tracks(std::span<const std::string> tracks);

    // False for ill-formed UTF-8 or more than four tracks.
    bool Valid() const { return m_valid; }
    const std::array<std::u16string, kCount>& Data() const { return m_tracks; }

  private:
    std::array<std::u16string, kCount> m_tracks;
    bool m_valid = true;
};

// UTF-16 text from the service object as UTF-8 (an unpaired surrogate becomes U+FFFD).
std::string ToUtf8(std::u16string_view text);

}  // namespace opos
