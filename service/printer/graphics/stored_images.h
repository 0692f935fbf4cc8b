// The printer's stored images: 20 bitmap slots (numbers 1 to 20) and the top and bottom logo
// slots, each a block of ready printer command bytes (possibly empty) that print data recalls
// with ESC|#B, ESC|tL and ESC|bL. Each slot has a file that outlives the process and is
// shared by every service object of the same user: "rec%d.bin" for bitmap n, "logotop.bin"
// and "logobtm.bin" for the logos; binary, no header, exactly the slot's bytes.
//
// The files live in the application user's state folder, $XDG_STATE_HOME/qlpos (by default
// ~/.local/state/qlpos), created private (0700, with its missing parents) when a file is first
// written; a printer's device entry may name another folder (value ImageFolder), which is used
// as it is and never created. Whatever lies there is sent to the printer, so the folder is
// used only when nobody but its owner and root may change it or any folder on the way to it
// (platform/base/trusted_file.h), and is opened once per load or save, the files relative to
// it: a link at a slot file is not followed, and only a regular file of at most kMaxFileBytes
// that others may not write fills a slot. A save writes a new file of a unique name beside the
// old one and renames it into place, so a reader sees the old bytes or the new, never a mix,
// and nothing planted at a name is written through.
//
// Threads: the owning service object's application thread only; the files are not locked
// against other processes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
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
    // The largest slot file read. SetBitmap's largest block is that of an image of the most
    // pixels that load (64 megapixels) one dot wide, since every row costs at least a byte
    // (the widest model's 832 dots cost 104): 2^26 row bytes, and 263,173 bands of at most
    // 10 command bytes with the 6 bytes of line spacing, 69,740,599 bytes in all. A logo is at
    // most 30,720 bytes. Anything bigger was not written by this printer; the bound leaves
    // some room above that.
    static constexpr std::size_t kMaxFileBytes = std::size_t{80} << 20;

    // The slot files live in folder; an empty path means the application user's state folder
    // (StateFolder).
    explicit CStoredImages(std::filesystem::path folder = {});

    // The folder named by the printer's device entry; empty: the state folder. For the next
    // load or save.
    void SetFolder(std::filesystem::path folder) { m_folder = std::move(folder); }
    // The folder the files are kept in; empty when there is none (no home folder to be found).
    std::filesystem::path Folder() const;
    // $XDG_STATE_HOME/qlpos when XDG_STATE_HOME is an absolute path, else
    // ~/.local/state/qlpos from $HOME or, when HOME is unset or empty, the user's home in the
    // password database; empty when there is no home.
    static std::filesystem::path StateFolder();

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

    // OpenService: every slot from its file; a missing, refused or unreadable file (or folder)
    // gives an empty slot.
    void LoadAll();
    // The slot from its file: the file's whole content, empty when there is no usable file
    // (FALSE).
    bool LoadBitmapFile(LONG number);
    bool LoadLogoFile(LogoLocation location);
    // Creates the bitmap's file with bytes and fills the slot from it. OPOS_E_EXISTS when a
    // regular file of that name already exists (nothing written; anything else there, a link
    // for one, is replaced), OPOS_E_ILLEGAL for a number outside 1 to 20, OPOS_E_FAILURE when
    // the folder is missing, refused or cannot be created, or the file cannot be written (the
    // slot is then left as it was); else OPOS_SUCCESS.
    LONG SaveBitmapFile(LONG number, std::span<const BYTE> bytes);
    // Removes the bitmap's file (a link there is removed, not what it leads to); TRUE when
    // there is none afterwards.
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

    // For tests: the names a save tries for its new file before it is renamed into place, in
    // turn (a name that is taken is passed over). Unset: random names beside the file.
    void SetTemporaryNames(std::function<std::string(const std::string& file)> next) {
        m_temporaryNames = std::move(next);
    }

  private:
    std::vector<BYTE>& LogoSlot(LogoLocation location);
    // Creates name in the open folder with bytes through a new file renamed into place;
    // replace: over whatever is there, else only where no regular file is.
    LONG WriteFile(int folder, const std::string& name, std::span<const BYTE> bytes,
                   bool replace) const;

    std::filesystem::path m_folder;            // the entry's folder; empty: StateFolder()
    std::vector<BYTE> m_bitmaps[kLastBitmap];  // slot n at n - 1
    std::vector<BYTE> m_topLogo;
    std::vector<BYTE> m_bottomLogo;
    std::function<std::string(const std::string&)> m_temporaryNames;  // unset: random
};
