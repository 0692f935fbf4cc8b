// The virtual printer's decoded log: one JSON record per command, as a person reading it wants
// to see what was printed.
//
// Beyond CCommandParser's Describe:
// - Text reads in the code table the stream selected (ESC t, reset by ESC @), as UTF-8.
// - A barcode is one record, whatever command printed it (GS k, GS 1, or GS Z with ESC Z):
//   {"cmd":"barcode","symbology":"EAN-13", the command's own parameters, "module_width",
//   "height","text_position" (none, below, above, both), "data" (the bytes as text),
//   "hex"}. The settings it was printed with (GS h, GS w, GS H, GS Z) show there and have no
//   record of their own.
// - A raster band (ESC X) or raster image (GS v 0) carries "hash": an FNV-1a 64-bit hash of
//   its dot rows, so two pictures compare at a glance.
//
// Not thread-safe: one log belongs to one reader.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>

#include "sim/command_parser.h"
#include "sim/render/code_table.h"

namespace qlpos::sim {

class CCommandLog {
  public:
    explicit CCommandLog(UINT doubleByteCodePage = 932);

    // The command's record, or nothing for a setting that shows in a later record.
    std::optional<nlohmann::ordered_json> Record(const Command& command);

  private:
    render::CTextDecoder m_decoder;
    int m_barHeight;
    int m_moduleWidth;
    int m_textPosition;
    int m_symbolType;
};

// The FNV-1a 64-bit hash of bytes, as 16 lower-case hexadecimal digits.
std::string HashText(std::span<const BYTE> bytes);

}  // namespace qlpos::sim
