/*
 * Masks digits in card text according to the property it came from, leaving separators and letters
 * in place so the layout stays readable.
 */
#include "vocabulary/card_text.h"

#include <cstddef>

namespace qlpos::vocabulary {

std::string MaskedCardText(std::string_view property, std::string text) {
    const bool account = property == "AccountNumber";
    const bool track = !account && property.substr(0, 5) == "Track" &&
                       property.find("Data") != std::string_view::npos &&
                       property.find("Encrypted") == std::string_view::npos;
    if (!account && !track)
        return text;
    std::size_t shown = account ? 4 : 0;
    // Walks from the end so the last digits survive: "4111-1111-1111-1234" as AccountNumber
    // becomes "****-****-****-1234".
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        if (*it < '0' || *it > '9')
            continue;
        if (shown > 0) {
            --shown;
        } else {
            *it = '*';
        }
    }
    return text;
}

}  // namespace qlpos::vocabulary
