/*
 * Turns parsed commands into log records while following the settings that later records depend
 * on. Record takes most fields from Describe, then adds picture hashes or replaces the entry for
 * barcodes. Text goes through the decoder, whose table earlier commands select, and barcode
 * records read the stored height, width, text position and symbol type. Commands must therefore
 * arrive in stream order, each exactly once.
 */
#include "sim/command_log.h"

#include <cstdio>

#include "sim/render/barcode.h"

namespace qlpos::sim {
namespace {

constexpr int kDefaultBarHeight = 162;
constexpr int kDefaultModuleWidth = 3;
constexpr const char* kTextPositions[] = {"none", "below", "above", "both"};

// A start past the end gives an empty span and a count past the end is cut, so a truncated command
// cannot cause a read outside its bytes. SIZE_MAX asks for the rest.
std::span<const BYTE> Slice(const std::vector<BYTE>& bytes, std::size_t from, std::size_t count) {
    if (from >= bytes.size())
        return {};
    return std::span(bytes).subspan(from, std::min(count, bytes.size() - from));
}

std::string Latin1Text(std::span<const BYTE> bytes) {
    std::string text;
    for (const BYTE b : bytes)
        render::AppendUtf8(b, text);
    return text;
}

// Drops one closing NUL at most; a field cut off before its NUL keeps every byte.
std::span<const BYTE> WithoutNul(std::span<const BYTE> data) {
    return !data.empty() && data.back() == 0 ? data.first(data.size() - 1) : data;
}

}  // namespace

std::string HashText(std::span<const BYTE> bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const BYTE b : bytes) {
        // FNV-1a needs the XOR before the multiplication, which wraps modulo 2^64.
        hash ^= b;
        hash *= 0x100000001b3ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

CCommandLog::CCommandLog(UINT doubleByteCodePage)
    : m_decoder(doubleByteCodePage),
      m_barHeight(kDefaultBarHeight),
      m_moduleWidth(kDefaultModuleWidth),
      m_textPosition(0),
      m_symbolType(2) {}

std::optional<nlohmann::ordered_json> CCommandLog::Record(const Command& command) {
    const std::vector<BYTE>& b = command.bytes;
    auto at = [&](std::size_t i) -> BYTE { return i < b.size() ? b[i] : 0; };
    // Returns before Describe, which would read the bytes as Latin-1 instead of the selected
    // table.
    if (command.name == "text") {
        nlohmann::ordered_json entry = {{"cmd", "text"}, {"text", m_decoder.DecodeUtf8(b)}};
        return entry;
    }
    nlohmann::ordered_json entry = Describe(command);
    if (command.name == "select-code-table") {
        m_decoder.SelectTable(at(2));
    } else if (command.name == "initialize") {
        m_decoder.Reset();
        m_barHeight = kDefaultBarHeight;
        m_moduleWidth = kDefaultModuleWidth;
        m_textPosition = 0;
        m_symbolType = 2;
    } else if (command.name == "barcode-height") {
        // Zero, which a missing parameter also reads as, leaves the earlier height in force.
        if (at(2) > 0)
            m_barHeight = at(2);
        return std::nullopt;
    } else if (command.name == "barcode-module-width") {
        if (at(2) > 0)
            m_moduleWidth = at(2);
        return std::nullopt;
    } else if (command.name == "barcode-text-position") {
        // The mask keeps the index inside kTextPositions: the digit '2' (50) gives 2, "above".
        m_textPosition = at(2) & 3;
        return std::nullopt;
    } else if (command.name == "2d-select") {
        m_symbolType = at(2);
        return std::nullopt;
    } else if (command.name == "raster") {
        entry["hash"] = HashText(Slice(b, 5, SIZE_MAX));
    } else if (command.name == "raster-image") {
        entry["hash"] = HashText(Slice(b, 8, SIZE_MAX));
    } else if (command.name == "barcode" || command.name == "databar" ||
               command.name == "2d-symbol") {
        std::span<const BYTE> data;
        entry = nlohmann::ordered_json{{"cmd", "barcode"}};
        if (command.name == "barcode") {
            const BYTE m = at(2);
            entry["symbology"] = render::SymbologyName(render::SymbolFamily::Linear, m);
            entry["m"] = m;
            // For bytes 1D 6B 49 03 41 42 43, m is 73, so at(3) counts 3 bytes from index 4:
            // "ABC".
            data = m <= 6 ? WithoutNul(Slice(b, 3, SIZE_MAX)) : Slice(b, 4, at(3));
        } else if (command.name == "databar") {
            entry["symbology"] = render::SymbologyName(render::SymbolFamily::DataBar, at(2));
            entry["type"] = at(2);
            entry["s"] = at(3);
            data = WithoutNul(Slice(b, 4, SIZE_MAX));
        } else {
            const auto type = static_cast<BYTE>(m_symbolType);
            entry["symbology"] = render::SymbologyName(render::SymbolFamily::TwoDimensional, type);
            entry["type"] = type;
            entry["p1"] = at(2);
            entry["p2"] = at(3);
            entry["p3"] = at(4);
            // The shift binds tighter than the OR, so 2C 01 gives 44 + 256 = 300.
            data = Slice(b, 7, static_cast<std::size_t>(at(5) | at(6) << 8));
        }
        entry["module_width"] = m_moduleWidth;
        entry["height"] = m_barHeight;
        entry["text_position"] = kTextPositions[m_textPosition];
        entry["data"] = Latin1Text(data);
        entry["hex"] = HexText(data);
    }
    return entry;
}

}  // namespace qlpos::sim
