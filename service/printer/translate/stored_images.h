// The printer's stored images: 20 bitmap slots (numbers 1 to 20) and the top and bottom logo
// slots, each a block of ready printer command bytes (possibly empty) that print data recalls
// with ESC|#B, ESC|tL and ESC|bL. Each slot has a file that outlives the process and is
// shared by every service object run in the same folder: "rec%d.bin" for bitmap n,
// "logotop.bin" and "logobtm.bin" for the logos; binary, no header, exactly the slot's bytes.
//
// Threads: the owning service object's application thread only; the files are not locked
// against other processes.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

// SetLogo's Location values (PTR_L_TOP, PTR_L_BOTTOM).
enum class LogoLocation : LONG { Top = 1, Bottom = 2 };

class CStoredImages {
  public:
    static constexpr LONG kFirstBitmap = 1;
    static constexpr LONG kLastBitmap = 20;

    // The slot files live in folder; an empty path means the process's current directory,
    // where the printer keeps them.
    explicit CStoredImages(std::filesystem::path folder = {});

    static bool IsBitmapNumber(LONG number) {
        return number >= kFirstBitmap && number <= kLastBitmap;
    }
    // A slot's bytes; empty for an empty slot and for a number outside 1 to 20.
    std::span<const BYTE> Bitmap(LONG number) const;
    std::span<const BYTE> Logo(LogoLocation location) const;
    bool HasBitmap(LONG number) const { return !Bitmap(number).empty(); }

    // Replace a slot in memory only (numbers outside 1 to 20 are ignored).
    void SetBitmap(LONG number, std::vector<BYTE> bytes);
    void SetLogo(LogoLocation location, std::vector<BYTE> bytes);
    // Every slot empty, its memory given back (CloseService).
    void Clear();

    // OpenService: every slot from its file; a missing or unreadable file gives an empty slot.
    void LoadAll();
    // The slot from its file: the file's whole content, empty when there is no file (FALSE).
    bool LoadBitmapFile(LONG number);
    bool LoadLogoFile(LogoLocation location);
    // Creates the bitmap's file with bytes and fills the slot from it. OPOS_E_EXISTS when the
    // file already exists (nothing written), OPOS_E_ILLEGAL for a number outside 1 to 20,
    // OPOS_E_FAILURE when it cannot be created or written (a partly written file is removed
    // and the slot is left as it was); else OPOS_SUCCESS.
    LONG SaveBitmapFile(LONG number, std::span<const BYTE> bytes);
    // Removes the bitmap's file; TRUE when there is none afterwards.
    bool DeleteBitmapFile(LONG number);
    // Replaces the logo's file with bytes and fills the slot from it. OPOS_E_FAILURE when the
    // file cannot be written (the old file and the slot are then left as they were); else
    // OPOS_SUCCESS.
    LONG SaveLogoFile(LogoLocation location, std::span<const BYTE> bytes);

    // The file names, relative to the folder.
    static std::string BitmapFileName(LONG number);
    static std::string LogoFileName(LogoLocation location);
    std::filesystem::path BitmapPath(LONG number) const;
    std::filesystem::path LogoPath(LogoLocation location) const;

  private:
    std::vector<BYTE>& LogoSlot(LogoLocation location);

    std::filesystem::path m_folder;
    std::vector<BYTE> m_bitmaps[kLastBitmap];  // slot n at n - 1
    std::vector<BYTE> m_topLogo;
    std::vector<BYTE> m_bottomLogo;
};
