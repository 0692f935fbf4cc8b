// The Windows profile functions on INI files: sections in square brackets, key=value lines.
// The printer reads its model file through them, and the setup utility reads and writes the
// model's character set.
//
// Semantics kept from Windows:
// - Section and key names compare case-insensitively; the first matching section and, in it,
//   the first matching key count. Names and values are trimmed of surrounding blanks, and a
//   value enclosed in a matching pair of quotes (" or ') reads without them. A line whose
//   first non-blank character is ';' is a comment.
// - A missing file, section or key reads as the default; the file's absence also sets the
//   thread's last error to ERROR_FILE_NOT_FOUND. Only a regular file of at most 1 MiB is
//   read: a FIFO, a device, a folder or a bigger file reads as a missing one (and is never
//   waited on), and a write to it fails with ERROR_ACCESS_DENIED, leaving it as it is.
// - A string read copies at most size - 1 characters and a terminating NUL, and returns the
//   count copied (size - 1 when the value was cut).
// - An integer read takes the decimal number at the start of the value (an optional sign,
//   then digits, in 32-bit unsigned arithmetic); a value that does not start with one reads
//   as 0, an empty value as the default.
// - A write creates the file, the section and the key as needed and keeps every other line
//   of the file as it was; a NULL string deletes the key, a NULL key the whole section.
// - A '\' in a file name separates folders, as '/' does, so "folder\model.ini" built the
//   Windows way names the file it would on Windows. A relative name is taken from the current
//   directory.
//
// Files are read and written as UTF-8 (a byte-order mark is skipped and kept); a written file
// keeps the line ends it had (a new file gets '\n'). A write replaces the file in one step, so
// a reader in another process sees either the old or the new file. Calls may come from any
// thread; the process's calls are serialised. Only the forms that name a section and a key
// are offered (no enumeration of sections or keys); a NULL section or key reads the default.
#pragma once

#include <memory>
#include <string_view>

#include "platform/base/wintypes.h"

// The integer value of key in section appName of fileName, or defaultValue (see above).
UINT GetPrivateProfileIntW(LPCWSTR appName, LPCWSTR keyName, INT defaultValue, LPCWSTR fileName);

// Copies the value (or defaultValue, NULL meaning "", trailing blanks removed) into
// returnedString, cut to size - 1 characters, and returns the count copied. size 0 copies
// nothing and returns 0.
DWORD GetPrivateProfileStringW(LPCWSTR appName, LPCWSTR keyName, LPCWSTR defaultValue,
                               LPWSTR returnedString, DWORD size, LPCWSTR fileName);

// Sets keyName=string in section appName, creating what is missing; string NULL deletes the
// key, keyName NULL deletes the section with its keys. FALSE with the last error set
// (ERROR_INVALID_PARAMETER for a NULL section or file name, ERROR_PATH_NOT_FOUND,
// ERROR_ACCESS_DENIED or ERROR_CANTWRITE when the file cannot be written).
BOOL WritePrivateProfileStringW(LPCWSTR appName, LPCWSTR keyName, LPCWSTR string, LPCWSTR fileName);

// The content of an INI file already in memory, read by the same rules as the functions
// above, as if it were a file that exists: for a caller that has the text in hand (a checked
// copy of a model file, a test, a fuzzer). Parsed once; reads do no I/O and touch no last
// error. Any thread may read at once.
class CProfileText {
  public:
    explicit CProfileText(std::string_view content);
    ~CProfileText();
    CProfileText(const CProfileText&) = delete;
    CProfileText& operator=(const CProfileText&) = delete;

    // As GetPrivateProfileIntW and GetPrivateProfileStringW on the content.
    UINT GetInt(LPCWSTR appName, LPCWSTR keyName, INT defaultValue) const;
    DWORD GetString(LPCWSTR appName, LPCWSTR keyName, LPCWSTR defaultValue, LPWSTR returnedString,
                    DWORD size) const;

  private:
    struct Parsed;
    std::unique_ptr<Parsed> m_parsed;
};
