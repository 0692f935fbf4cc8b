// Card data shown where it must not be read in the clear: an account number keeps its last
// four digits, the raw tracks no digit at all (each masked digit becomes '*').
#pragma once

#include <string>
#include <string_view>

namespace qlpos::vocabulary {

// text as the MSR property (or RetrieveCardProperty name) property may show it; the text of
// any other property unchanged.
std::string MaskedCardText(std::string_view property, std::string text);

}  // namespace qlpos::vocabulary
