#include "controls/text.h"

#include <optional>

#include "platform/base/wintypes.h"

namespace opos {

Text::Text(std::string_view text) {
    std::optional<std::u16string> converted = Utf8ToWideChecked(text);
    m_valid = converted.has_value();
    if (m_valid)
        m_converted = std::move(*converted);
    m_view = m_converted;
}

TextOut::TextOut(std::string& text) : m_wide(&m_converted), m_utf8(&text) {
    std::optional<std::u16string> converted = Utf8ToWideChecked(text);
    m_valid = converted.has_value();
    if (m_valid)
        m_converted = std::move(*converted);
}

void TextOut::Commit() {
    if (m_utf8 && m_valid)
        *m_utf8 = WideToUtf8(m_converted);
}

Tracks::Tracks(const Text& track1, const Text& track2, const Text& track3, const Text& track4)
    : m_tracks{std::u16string(track1.View()), std::u16string(track2.View()),
               std::u16string(track3.View()), std::u16string(track4.View())},
      m_valid(track1.Valid() && track2.Valid() && track3.Valid() && track4.Valid()) {}

Tracks::Tracks(std::span<const std::u16string> tracks) : m_valid(tracks.size() <= kCount) {
    for (std::size_t i = 0; m_valid && i < tracks.size(); ++i)
        m_tracks[i] = tracks[i];
}

Tracks::Tracks(std::span<const std::string> tracks) : m_valid(tracks.size() <= kCount) {
    for (std::size_t i = 0; m_valid && i < tracks.size(); ++i) {
        std::optional<std::u16string> converted = Utf8ToWideChecked(tracks[i]);
        m_valid = converted.has_value();
        if (m_valid)
            m_tracks[i] = std::move(*converted);
    }
}

std::string ToUtf8(std::u16string_view text) {
    return WideToUtf8(text);
}

}  // namespace opos
