// The Win32 registry functions and CRegKey against a temporary store: results and ERROR_
// codes, the size-first protocol, case rules, HKEY_CLASSES_ROOT, deletion and handles.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/registry.h"
#include "tests/platform/registry/helpers.h"
#include "tests/support/fixtures.h"

namespace qlpos::test {
namespace {

// Gives the tests below a store of their own: googletest builds a new fixture object for each
// TEST_F, so keys written by one test are not there for the next. The CRegKey locals of a test
// body are destroyed before this member, so their handles close while the store is still in place.
class RegistryKeys : public ::testing::Test {
  protected:
    TempRegistry m_registry;
};

// Creates a path two levels below SOFTWARE\Test, then asks for it again in lower case. The
// disposition tells the two outcomes apart, since both calls return ERROR_SUCCESS.
TEST_F(RegistryKeys, CreateMakesTheWholePathThenOpensIt) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Test\\A\\B", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"software\\test\\a\\b", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    // A was never named as a target of its own; it exists because creating A\B makes the missing
    // parents. C shows that KeyExists can also answer no.
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Test\\A"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Test\\C"));
}

// A table of calls with the code each must return. They run in order against one open key, and
// apart from closing a root they all fail, so no row prepares anything for the next.
TEST_F(RegistryKeys, RefusesBadArgumentsAndHandles) {
    CRegKey open;
    ASSERT_EQ(open.Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Test"), ERROR_SUCCESS);
    // Borrowed from open, which has to stay in scope until the loop at the end has run the
    // lambdas.
    const HKEY h = open.Get();
    const HKEY bogus = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x7777));
    // One character more than the 255 a registry key name may have.
    const WString tooLong(256, u'k');
    HKEY out = nullptr;
    // The reserved argument is refused because its pointer is not null, although the value it
    // points to is 0.
    DWORD size = 4, reserved = 0;
    WCHAR name[8];
    BYTE data[4] = {};
    struct Case {
        const char* what;
        // The lambdas capture by reference and run only in the loop below, so they share out, size
        // and data as they stand at that moment.
        std::function<LONG()> call;
        LONG expected;
    };
    const Case cases[] = {
        {"open without result", [&] { return RegOpenKeyExW(h, u"x", 0, KEY_READ, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"create without subkey",
         [&] {
             return RegCreateKeyExW(h, nullptr, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out,
                                    nullptr);
         },
         ERROR_INVALID_PARAMETER},
        {"empty name in path", [&] { return RegOpenKeyExW(h, u"a\\\\b", 0, KEY_READ, &out); },
         ERROR_INVALID_PARAMETER},
        {"name of 256 characters",
         [&] {
             return RegCreateKeyExW(h, tooLong.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                    &out, nullptr);
         },
         ERROR_INVALID_PARAMETER},
        {"missing key", [&] { return RegOpenKeyExW(h, u"nothing", 0, KEY_READ, &out); },
         ERROR_FILE_NOT_FOUND},
        {"query with reserved",
         [&] { return RegQueryValueExW(h, u"v", &reserved, nullptr, nullptr, &size); },
         ERROR_INVALID_PARAMETER},
        {"query data without size",
         [&] { return RegQueryValueExW(h, u"v", nullptr, nullptr, data, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"set null data with a size",
         [&] { return RegSetValueExW(h, u"v", 0, REG_BINARY, nullptr, 4); },
         ERROR_INVALID_PARAMETER},
        {"enumerate without name size",
         [&] { return RegEnumKeyExW(h, 0, name, nullptr, nullptr, nullptr, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"delete key without subkey", [&] { return RegDeleteKeyW(h, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"delete a root", [&] { return RegDeleteKeyW(HKEY_LOCAL_MACHINE, u""); },
         ERROR_ACCESS_DENIED},
        {"delete missing key", [&] { return RegDeleteKeyW(h, u"nothing"); }, ERROR_FILE_NOT_FOUND},
        {"delete missing tree", [&] { return RegDeleteTreeW(h, u"nothing"); },
         ERROR_FILE_NOT_FOUND},
        {"delete missing value", [&] { return RegDeleteValueW(h, u"nothing"); },
         ERROR_FILE_NOT_FOUND},
        {"close null", [&] { return RegCloseKey(nullptr); }, ERROR_INVALID_HANDLE},
        {"close unknown", [&] { return RegCloseKey(bogus); }, ERROR_INVALID_HANDLE},
        {"query unknown",
         [&] { return RegQueryValueExW(bogus, u"v", nullptr, nullptr, nullptr, &size); },
         ERROR_INVALID_HANDLE},
        {"open under unknown", [&] { return RegOpenKeyExW(bogus, u"x", 0, KEY_READ, &out); },
         ERROR_INVALID_HANDLE},
        {"close a root", [&] { return RegCloseKey(HKEY_LOCAL_MACHINE); }, ERROR_SUCCESS},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), c.expected) << c.what;
}

// The variable still holds the old number after the close. Both a second close and a query must be
// turned down with ERROR_INVALID_HANDLE.
TEST_F(RegistryKeys, ClosedHandleIsInvalid) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Test", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
}

// Walks through the three ways to call a query: no buffer, a buffer too small, and one with room
// to spare. The value is "COM1" with its terminator, 4 * 2 + 2 = 10 bytes, and size must come back
// as 10 in all three.
TEST_F(RegistryKeys, QueryFollowsTheSizeFirstProtocol) {
    const auto text = Utf16Bytes(u"COM1");
    WriteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Test", u"Port", REG_SZ, text);
    CRegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Test"), ERROR_SUCCESS);

    DWORD type = 0, size = 0;
    // With a null data pointer the call succeeds and only reports type and size; the 0 passed in
    // size is not taken for a buffer that is too small.
    ASSERT_EQ(RegQueryValueExW(key.Get(), u"Port", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, text.size());

    // Eight bytes longer than the value and filled with 0xEE, so that a write beyond the 10 bytes
    // would show.
    std::vector<BYTE> buffer(text.size() + 8, 0xEE);
    // On input size is the capacity. 3 is less than 10, so the call fails, yet it still reports
    // the size needed for a second try.
    size = 3;
    EXPECT_EQ(RegQueryValueExW(key.Get(), u"Port", nullptr, &type, buffer.data(), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, text.size());

    // size is both input and output, so the capacity is set again. Passing 18 and getting 10 back
    // shows that the call reports the value's length and not the buffer's.
    size = static_cast<DWORD>(buffer.size());
    ASSERT_EQ(RegQueryValueExW(key.Get(), u"Port", nullptr, nullptr, buffer.data(), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, text.size());
    EXPECT_EQ(std::vector<BYTE>(buffer.begin(), buffer.begin() + size), text);
    EXPECT_EQ(buffer[size], 0xEE) << "nothing written past the value";

    EXPECT_EQ(RegQueryValueExW(key.Get(), u"Missing", nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
}

// The store must keep type and bytes as given and never repair them: a REG_SZ may have an odd
// length, lack its terminator, hold a NUL or be empty, and a type number need not be a known one.
TEST_F(RegistryKeys, ValuesReadBackByteForByte) {
    std::vector<BYTE> everyByte(256);
    for (size_t i = 0; i < everyByte.size(); ++i)
        everyByte[i] = static_cast<BYTE>(i);
    // 10 bytes for "COM1" with its terminator, 9 after the last one is dropped, which is no whole
    // number of UTF-16 units.
    auto odd = Utf16Bytes(u"COM1");
    odd.pop_back();  // text plus one zero byte
    struct Case {
        const char* what;
        DWORD type;
        std::vector<BYTE> data;
    };
    const Case cases[] = {
        {"text", REG_SZ, Utf16Bytes(u"QLPOSPrinter.ServiceObject")},
        {"odd byte count", REG_SZ, odd},
        {"no terminator", REG_SZ, Utf16Bytes(u"abc", false)},
        {"embedded NUL", REG_SZ, Utf16Bytes(WString(u"a\0b", 3))},
        {"empty", REG_SZ, {}},
        {"dword", REG_DWORD, DwordBytes(0xDEADBEEF)},
        {"every byte", REG_BINARY, everyByte},
        {"large", REG_BINARY, std::vector<BYTE>(200000, 0x5A)},
        {"unknown type", 0x12345678, {1, 2, 3}},
    };
    // All rows write to the same value, so each write after the first also has to replace the type
    // and length before it, such as 200000 bytes giving way to 3.
    for (const Case& c : cases) {
        WriteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Test", u"Value", c.type, c.data);
        const RawValue read = ReadValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Test", u"Value");
        EXPECT_EQ(read.rc, ERROR_SUCCESS) << c.what;
        EXPECT_EQ(read.type, c.type) << c.what;
        EXPECT_EQ(read.data, c.data) << c.what;
    }
}

// Written with a null name and read with an empty one: both must lead to the same default value.
TEST_F(RegistryKeys, DefaultValueIsTheEmptyName) {
    WriteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Test", nullptr, REG_SZ, Utf16Bytes(u"prog.id"));
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Test", u"").data, Utf16Bytes(u"prog.id"));
}

TEST_F(RegistryKeys, NamesAreCaseInsensitiveAndCasePreserving) {
    struct Case {
        const WCHAR* written;
        const WCHAR* lookedUp;
    };
    // The Greek row depends on the direction of the folding. The written name ends in the final
    // sigma ς, whose capital is Σ, while Σ in lower case is σ. Comparing capitals makes the names
    // equal; comparing simple lower case would not.
    const Case cases[] = {
        {u"Printer", u"PRINTER"},
        {u"Ärger", u"äRGER"},
        {u"Привет", u"пРИВЕТ"},
        {u"Σίσυφος", u"ΣΊΣΥΦΟΣ"},
    };
    for (const Case& c : cases) {
        // The case differs in the parent keys too, SOFTWARE\Case against software\CASE, so the
        // lookup has to ignore it on every level of the path and not only in the last name.
        const WString path = WString(u"SOFTWARE\\Case\\") + c.written;
        const WString other = WString(u"software\\CASE\\") + c.lookedUp;
        WriteValue(HKEY_LOCAL_MACHINE, path.c_str(), c.written, REG_DWORD, DwordBytes(1));
        EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, other.c_str(), c.lookedUp).rc, ERROR_SUCCESS)
            << WideToUtf8(c.written);
        // Writing again under the other case replaces the value and keeps the first name.
        WriteValue(HKEY_LOCAL_MACHINE, other.c_str(), c.lookedUp, REG_DWORD, DwordBytes(2));
        CRegKey key;
        ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, path.c_str()), ERROR_SUCCESS);
        // Exactly one name, in the spelling of the first write. A second entry would mean that the
        // other case was taken for a new value.
        EXPECT_EQ(key.ValueNames(), std::vector<WString>{c.written});
        DWORD value = 0;
        EXPECT_EQ(key.QueryDWORDValue(c.lookedUp, &value), ERROR_SUCCESS);
        EXPECT_EQ(value, 2u);
    }
    CRegKey parent;
    ASSERT_EQ(parent.Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Case"), ERROR_SUCCESS);
    // One subkey per row: the writes through the other spelling opened the existing key and did
    // not add a twin.
    EXPECT_EQ(parent.SubKeyNames().size(), std::size(cases));
}

TEST_F(RegistryKeys, FoldingIsCharacterByCharacterLikeWindows) {
    // Full case folding would make these one name; Windows keeps them apart.
    WriteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Test", u"Straße", REG_DWORD, DwordBytes(1));
    // Straße has 6 characters and STRASSE has 7. Folding that turns one character into one keeps
    // the length, so the two can't meet.
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Test", u"STRASSE").rc,
              ERROR_FILE_NOT_FOUND);
}

// The names are created out of order and in mixed case. Sorted by character code they would come
// as ALPHA2, Beta, alpha, gamma; ignoring case, alpha comes first because it is a prefix of
// ALPHA2.
TEST_F(RegistryKeys, EnumerationIsInCaseInsensitiveNameOrder) {
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Order"), ERROR_SUCCESS);
    for (const WCHAR* name : {u"gamma", u"Beta", u"alpha", u"ALPHA2"}) {
        CRegKey sub;
        ASSERT_EQ(sub.Create(key.Get(), name), ERROR_SUCCESS);
        ASSERT_EQ(key.SetDWORDValue(name, 0), ERROR_SUCCESS);
    }
    ASSERT_EQ(key.SetStringValue(u"", u"default"), ERROR_SUCCESS);
    const std::vector<WString> order = {u"alpha", u"ALPHA2", u"Beta", u"gamma"};
    EXPECT_EQ(key.SubKeyNames(), order);
    // The empty name of the default value sorts before all others, so the values are the four
    // names shifted by one, and the default has index 0.
    std::vector<WString> values = {u""};
    values.insert(values.end(), order.begin(), order.end());
    EXPECT_EQ(key.ValueNames(), values);

    WCHAR name[16];
    DWORD length = 6;  // "ALPHA2" needs 7 with its terminator
    EXPECT_EQ(RegEnumKeyExW(key.Get(), 1, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    // The length counts the terminator on the way in but not on the way out: 7 is just enough for
    // "ALPHA2", and 6 comes back.
    length = 7;
    ASSERT_EQ(RegEnumKeyExW(key.Get(), 1, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(length, 6u);
    EXPECT_EQ(WString(name), u"ALPHA2");
    // The four subkeys have the indexes 0 to 3, so 4 is the first one past the end. That is how a
    // caller's enumeration loop learns to stop.
    length = 16;
    EXPECT_EQ(RegEnumKeyExW(key.Get(), 4, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);

    DWORD type = 0, size = 0;
    // The name length is set anew before each call, because the call before it may have
    // overwritten it.
    length = 16;
    ASSERT_EQ(RegEnumValueW(key.Get(), 0, name, &length, nullptr, &type, nullptr, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, Utf16Bytes(u"default").size());
    // Two bytes against the 16 of "default" with its terminator. The name fits this time, so
    // ERROR_MORE_DATA comes from the data buffer alone, and size still tells what is needed.
    BYTE small[2];
    size = sizeof(small);
    // The last successful call left 0 here for the empty name, which would leave no room even for
    // a terminator.
    length = 16;
    EXPECT_EQ(RegEnumValueW(key.Get(), 0, name, &length, nullptr, &type, small, &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, Utf16Bytes(u"default").size());
    // With the default there are five values, one more than the subkeys, so the first index past
    // the end is 5.
    length = 16;
    EXPECT_EQ(RegEnumValueW(key.Get(), 5, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
}

// The maxima use different units. Name lengths are in characters without the terminator: 13 for "a
// longer name", 11 for "Description". The largest value is in bytes with it: 15 * 2 + 2 = 32 for
// "receipt printer", against 4 for the DWORD.
TEST_F(RegistryKeys, QueryInfoKeyCountsAndMeasures) {
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Info"), ERROR_SUCCESS);
    CRegKey a, b;
    ASSERT_EQ(a.Create(key.Get(), u"short"), ERROR_SUCCESS);
    ASSERT_EQ(b.Create(key.Get(), u"a longer name"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetStringValue(u"Description", u"receipt printer"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDWORDValue(u"N", 7), ERROR_SUCCESS);
    DWORD subKeys = 0, maxSubKey = 0, values = 0, maxValueName = 0, maxValue = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr,
                               &values, &maxValueName, &maxValue, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 2u);
    EXPECT_EQ(maxSubKey, 13u);
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(maxValueName, 11u);
    EXPECT_EQ(maxValue, Utf16Bytes(u"receipt printer").size());
}

// HKEY_CLASSES_ROOT is a second way into HKEY_LOCAL_MACHINE\Software\Classes, not a copy. The test
// writes on one side and reads on the other, in both directions, and then deletes through the
// alias.
TEST_F(RegistryKeys, ClassesRootIsMachineSoftwareClasses) {
    WriteValue(HKEY_CLASSES_ROOT, u"QLPOSPrinter.ServiceObject\\CLSID", nullptr, REG_SZ,
               Utf16Bytes(u"{guid}"));
    EXPECT_EQ(
        ReadValue(HKEY_LOCAL_MACHINE, u"Software\\Classes\\QLPOSPrinter.ServiceObject\\CLSID", u"")
            .data,
        Utf16Bytes(u"{guid}"));
    WriteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\CLASSES\\CLSID\\{guid}", nullptr, REG_SZ,
               Utf16Bytes(u"prog"));
    EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, u"CLSID\\{guid}", u"").data, Utf16Bytes(u"prog"));

    CRegKey root;
    // An empty subkey opens the root itself. Its list must hold just the two keys made above, one
    // through each root.
    ASSERT_EQ(root.Open(HKEY_CLASSES_ROOT, u""), ERROR_SUCCESS);
    EXPECT_EQ(root.SubKeyNames(), (std::vector<WString>{u"CLSID", u"QLPOSPrinter.ServiceObject"}));
    EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"CLSID"), ERROR_SUCCESS);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\CLSID"));
}

TEST_F(RegistryKeys, ClassesRootReadsAsEmptyWhenItsKeyIsGoneAndComesBackOnWrite) {
    // Nothing has been written yet, so this success also shows that the store starts out with the
    // Classes key in place.
    ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes"), ERROR_SUCCESS);
    WCHAR name[64];
    DWORD length = 64;
    // The alias now leads to a key that is missing. Enumerating it must look like an empty key and
    // not fail with a not-found or deleted-key code.
    EXPECT_EQ(
        RegEnumKeyExW(HKEY_CLASSES_ROOT, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
        ERROR_NO_MORE_ITEMS);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID"));
    // Creating a key below the alias has to bring back Classes as well, which the check through
    // the machine root confirms.
    WriteValue(HKEY_CLASSES_ROOT, u"CLSID", u"v", REG_DWORD, DwordBytes(1));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\CLSID"));
}

// first\k\k...: a path of levels names.
WString KeyChain(WStringView first, size_t levels) {
    WString path(first);
    // Starts at 1 because first is already one level: "at512" with 3 levels gives at512\k\k.
    for (size_t i = 1; i < levels; ++i)
        path += u"\\k";
    return path;
}

// The limit counts from the machine key whatever the path starts from. SOFTWARE\Classes uses 2
// levels, so 510 more fit below the classes root (2 + 510 = 512), and 12 fit below a handle at
// level 500. One level more is refused in each case.
TEST_F(RegistryKeys, KeysNestDownTo512LevelsBelowTheMachineKeyAndNoDeeper) {
    CRegKey deep;  // a handle 500 levels down: its own depth counts
    ASSERT_EQ(deep.Create(HKEY_LOCAL_MACHINE, KeyChain(u"viaHandle", 500).c_str()), ERROR_SUCCESS);
    struct Case {
        const char* what;
        HKEY parent;
        WString first;  // the first key of the path, which a refusal leaves uncreated
        size_t levels;
        LONG expected;
    };
    // The name at512 occurs three times, but under three different parents, so each of those rows
    // creates a new key and can expect REG_CREATED_NEW_KEY.
    const Case cases[] = {
        {"512 below the machine key", HKEY_LOCAL_MACHINE, u"at512", 512, ERROR_SUCCESS},
        {"513 below the machine key", HKEY_LOCAL_MACHINE, u"at513", 513, ERROR_INVALID_PARAMETER},
        {"20000 below the machine key", HKEY_LOCAL_MACHINE, u"far", 20000, ERROR_INVALID_PARAMETER},
        {"510 below the classes root", HKEY_CLASSES_ROOT, u"at512", 510, ERROR_SUCCESS},
        {"511 below the classes root", HKEY_CLASSES_ROOT, u"at513", 511, ERROR_INVALID_PARAMETER},
        {"12 below a handle 500 down", deep.Get(), u"at512", 12, ERROR_SUCCESS},
        {"13 below a handle 500 down", deep.Get(), u"at513", 13, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WString path = KeyChain(c.first, c.levels);
        HKEY key = nullptr;
        DWORD disposition = 0;
        EXPECT_EQ(RegCreateKeyExW(c.parent, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, &disposition),
                  c.expected);
        if (c.expected == ERROR_SUCCESS) {
            EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
            EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
            EXPECT_TRUE(KeyExists(c.parent, path.c_str()));
        } else {
            // A refused create must leave nothing behind. Looking for the first key of the path is
            // enough, since no deeper key could exist without it.
            EXPECT_EQ(key, nullptr);
            EXPECT_FALSE(KeyExists(c.parent, c.first.c_str()));
        }
    }
    // The deepest key opens through create like any other.
    CRegKey again;
    DWORD disposition = 0;
    // At exactly 512 levels the path is within the limit, and finding all of it in place must not
    // count as adding a level.
    EXPECT_EQ(again.Create(HKEY_LOCAL_MACHINE, KeyChain(u"at512", 512).c_str(), KEY_ALL_ACCESS,
                           &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
}

// Contrasts the two deletions: RegDeleteKeyW takes a key with its values but refuses one that has
// subkeys, while RegDeleteTreeW takes the key and all below it.
TEST_F(RegistryKeys, DeleteKeyRefusesSubkeysAndDeleteTreeTakesAll) {
    WriteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree\\A\\B", u"v", REG_DWORD, DwordBytes(1));
    WriteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree\\A", u"v", REG_DWORD, DwordBytes(1));
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree\\A"), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree\\A\\B"));

    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree\\A\\B"), ERROR_SUCCESS);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree\\A\\B"));
    // Puts B back, now with a child, so that the tree deletion has to go down more than one level
    // below A.
    WriteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree\\A\\B\\C", u"v", REG_DWORD, DwordBytes(1));

    EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"software\\tree\\a"), ERROR_SUCCESS);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree\\A"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree"));
    // Recreated keys start empty: nothing of the old tree comes back.
    WriteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree\\A", u"w", REG_DWORD, DwordBytes(1));
    // A held v before the deletion, and the new A was given only w. Finding v here would mean that
    // values outlived their key.
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree\\A", u"v").rc, ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree\\A\\B"));
}

// With a null subkey the target is the handle's own key: its values and subkeys go, the key stays.
// The handle stays usable too, as the next two lists are read through it.
TEST_F(RegistryKeys, DeleteTreeWithoutSubkeyEmptiesTheKey) {
    WriteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree\\A", u"v", REG_DWORD, DwordBytes(1));
    WriteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree", u"v", REG_DWORD, DwordBytes(1));
    CRegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree", KEY_ALL_ACCESS), ERROR_SUCCESS);
    ASSERT_EQ(key.RecurseDeleteKey(nullptr), ERROR_SUCCESS);
    EXPECT_TRUE(key.SubKeyNames().empty());
    EXPECT_TRUE(key.ValueNames().empty());
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tree"));
}

// A handle stands for the key it was opened on, not for the path. Once that key is deleted,
// reading, writing and creating a child through the handle all fail, even though the path exists
// again.
TEST_F(RegistryKeys, HandleOfADeletedKeyReportsKeyDeleted) {
    CRegKey stale;
    ASSERT_EQ(stale.Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Gone"), ERROR_SUCCESS);
    ASSERT_EQ(stale.SetDWORDValue(u"v", 1), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Gone"), ERROR_SUCCESS);
    // A key of the same name made afterwards is another key.
    WriteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Gone", u"v", REG_DWORD, DwordBytes(2));

    DWORD value = 0;
    EXPECT_EQ(stale.QueryDWORDValue(u"v", &value), ERROR_KEY_DELETED);
    EXPECT_EQ(stale.SetDWORDValue(u"v", 3), ERROR_KEY_DELETED);
    CRegKey child;
    EXPECT_EQ(child.Create(stale.Get(), u"child"), ERROR_KEY_DELETED);
    // Closing still succeeds: the key is gone, but the handle itself was open until now.
    EXPECT_EQ(stale.Close(), ERROR_SUCCESS);
    // Still 2, so the refused write of 3 did not land in the new key of the same name.
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Gone", u"v").data, DwordBytes(2));
}

// Rights are fixed when the handle is opened. The same key is opened once for reading and once for
// writing, and each handle must be refused what belongs to the other.
TEST_F(RegistryKeys, HandleRightsLimitWhatItDoes) {
    WriteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Rights\\Sub", u"v", REG_DWORD, DwordBytes(1));
    WriteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Rights", u"v", REG_DWORD, DwordBytes(1));
    CRegKey reader, writer;
    ASSERT_EQ(reader.Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Rights", KEY_READ), ERROR_SUCCESS);
    ASSERT_EQ(writer.Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Rights", KEY_WRITE), ERROR_SUCCESS);
    const DWORD one = 1;
    struct Case {
        const char* what;
        std::function<LONG()> call;
    };
    // Sub has no children, so ERROR_ACCESS_DENIED for deleting it can only come from the rights of
    // the handle and not from the rule against deleting a key with subkeys, which uses the same
    // code.
    const Case readerWrites[] = {
        {"set", [&] { return reader.SetDWORDValue(u"v", 2); }},
        {"delete value", [&] { return reader.DeleteValue(u"v"); }},
        {"create subkey",
         [&] {
             CRegKey sub;
             return sub.Create(reader.Get(), u"new");
         }},
        {"delete subkey", [&] { return reader.DeleteSubKey(u"Sub"); }},
        {"delete tree", [&] { return reader.RecurseDeleteKey(u"Sub"); }},
        {"empty", [&] { return reader.RecurseDeleteKey(nullptr); }},
    };
    for (const Case& c : readerWrites)
        EXPECT_EQ(c.call(), ERROR_ACCESS_DENIED) << c.what;

    DWORD size = sizeof(one);
    EXPECT_EQ(RegQueryValueExW(writer.Get(), u"v", nullptr, nullptr, nullptr, &size),
              ERROR_ACCESS_DENIED);
    // SubKeyNames returns names and no error code, so a refusal shows as an empty list although
    // Sub exists.
    EXPECT_TRUE(writer.SubKeyNames().empty()) << "KEY_WRITE cannot enumerate";
    EXPECT_EQ(writer.SetValue(u"v", REG_DWORD, &one, sizeof(one)), ERROR_SUCCESS);

    // Opening an existing subkey through a read handle is not a write.
    CRegKey existing;
    EXPECT_EQ(existing.Create(reader.Get(), u"Sub", KEY_READ), ERROR_SUCCESS);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Rights\\Sub"));
}

// RegResetStore drops the handles of this process but not the stored data. The old handle becomes
// ERROR_INVALID_HANDLE, not ERROR_KEY_DELETED, since the key itself is still there and opens again
// by its path.
TEST_F(RegistryKeys, ResetForgetsOpenHandlesButKeepsData) {
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kept"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDWORDValue(u"v", 42), ERROR_SUCCESS);
    RegResetStore();
    DWORD value = 0;
    EXPECT_EQ(key.QueryDWORDValue(u"v", &value), ERROR_INVALID_HANDLE);
    EXPECT_EQ(key.Close(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kept", u"v").data, DwordBytes(42));
}

// Four threads work at once, each on its own key, and read back what they have just written. A
// lost or mixed-up write shows as a count above 0.
TEST_F(RegistryKeys, ThreadsShareTheStore) {
    constexpr int kThreads = 4;
    constexpr int kWrites = 50;
    std::vector<std::thread> threads;
    // Sized before the threads start and indexed by thread number, so no two threads touch the
    // same element and no lock is needed. It is read only after the joins.
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        // t is copied because the loop changes it while the thread runs; failures outlives the
        // threads and can be taken by reference.
        threads.emplace_back([t, &failures] {
            const WString path = u"SOFTWARE\\Threads\\T" + Utf8ToWide(std::to_string(t));
            for (int i = 0; i < kWrites; ++i) {
                // A new handle for each write, closed at the end of the pass, so opening and
                // closing handles run concurrently too.
                CRegKey key;
                DWORD read = 0;
                const WString name = Utf8ToWide(std::to_string(i));
                if (key.Create(HKEY_LOCAL_MACHINE, path.c_str()) != ERROR_SUCCESS ||
                    key.SetDWORDValue(name.c_str(), static_cast<DWORD>(i)) != ERROR_SUCCESS ||
                    key.QueryDWORDValue(name.c_str(), &read) != ERROR_SUCCESS ||
                    read != static_cast<DWORD>(i))
                    ++failures[static_cast<size_t>(t)];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
    CRegKey parent;
    ASSERT_EQ(parent.Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Threads\\T3"), ERROR_SUCCESS);
    EXPECT_EQ(parent.ValueNames().size(), static_cast<size_t>(kWrites));
}

// --- CRegKey --------------------------------------------------------------------------------

TEST(RegKey, MoveHandsTheHandleOverAndDestructionClosesIt) {
    // Declared before the keys, so it is destroyed after them and they close their handles against
    // a store that still exists. The other tests without the fixture follow the same order.
    TempRegistry registry;
    HKEY raw = nullptr;
    {
        // The inner scope ends the life of all three objects. Only third still owns the handle
        // then, so it is closed once.
        CRegKey first;
        ASSERT_EQ(first.Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Move"), ERROR_SUCCESS);
        raw = first.Get();
        CRegKey second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(second.Get(), raw);
        CRegKey third;
        third = std::move(second);
        EXPECT_EQ(third.Get(), raw);
        // Shows that the handle is still open after two moves; had a moved-from object closed it,
        // this write would fail.
        EXPECT_EQ(third.SetDWORDValue(u"v", 1), ERROR_SUCCESS);
    }
    // The raw number was kept from inside the scope. That it is now unknown proves that the
    // destructor closed it.
    EXPECT_EQ(RegCloseKey(raw), ERROR_INVALID_HANDLE);
}

// A failed Open must not close or replace what the object already holds, so a caller can try
// another path and go on with the old key.
TEST(RegKey, FailedOpenKeepsTheCurrentKey) {
    TempRegistry registry;
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Keep"), ERROR_SUCCESS);
    const HKEY before = key.Get();
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.Get(), before);
}

TEST(RegKey, TypedAccessors) {
    TempRegistry registry;
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Typed"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetStringValue(u"Text", u"abc"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDWORDValue(u"Number", 0x01020304), ERROR_SUCCESS);
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_EQ(key.QueryValue(u"Text", &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(data, Utf16Bytes(u"abc")) << "SetStringValue writes the terminator";
    ASSERT_EQ(key.QueryValue(u"Number", &type, &data), ERROR_SUCCESS);
    // A DWORD is stored with its low byte first: 0x01020304 becomes 04 03 02 01.
    EXPECT_EQ(data, DwordBytes(0x01020304));

    DWORD number = 7;
    // Text is a REG_SZ, so reading it as a DWORD fails on the type, and the caller's 7 stays as it
    // was.
    EXPECT_EQ(key.QueryDWORDValue(u"Text", &number), ERROR_INVALID_DATA);
    EXPECT_EQ(number, 7u);
    EXPECT_EQ(key.QueryDWORDValue(u"Missing", &number), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.DeleteValue(u"Text"), ERROR_SUCCESS);
    EXPECT_EQ(key.QueryValue(u"Text", &type, &data), ERROR_FILE_NOT_FOUND);
}

// --- RegSetStrings ---------------------------------------------------------------------------

TEST(RegSetStrings, CreatesEachKeyAndWritesItsStringInOrder) {
    TempRegistry registry;
    // The third entry returns to a key that the first one made. It must open that key and add to
    // it, because the default value "first" is still expected afterwards.
    ASSERT_EQ(RegSetStrings(HKEY_LOCAL_MACHINE,
                            {
                                {u"SOFTWARE\\Set\\A", u"", u"first"},
                                {u"SOFTWARE\\Set\\A\\B", u"Name", u"second"},
                                {u"SOFTWARE\\Set\\A", u"Other", u"third"},
                            }),
              ERROR_SUCCESS);
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Set\\A", u"").data, Utf16Bytes(u"first"));
    const RawValue named = ReadValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Set\\A\\B", u"Name");
    EXPECT_EQ(named.type, REG_SZ);
    EXPECT_EQ(named.data, Utf16Bytes(u"second"));
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Set\\A", u"Other").data,
              Utf16Bytes(u"third"));
}

// The entries are not written as one unit: what came before the failing one stays, and what
// follows it is never tried.
TEST(RegSetStrings, StopsAtTheFirstFailureAndReturnsIt) {
    TempRegistry registry;
    const WString tooLong = u"SOFTWARE\\" + WString(300, u'k');
    CRegKey probe;
    // The expected code is taken from a plain Create with the same 300-character name, so the test
    // asks only that RegSetStrings passes on the error it met, whichever that is.
    const LONG expected = probe.Create(HKEY_LOCAL_MACHINE, tooLong.c_str());
    ASSERT_NE(expected, ERROR_SUCCESS);
    EXPECT_EQ(RegSetStrings(HKEY_LOCAL_MACHINE,
                            {
                                {u"SOFTWARE\\Stop\\Before", u"", u"kept"},
                                {tooLong, u"", u"refused"},
                                {u"SOFTWARE\\Stop\\After", u"", u"skipped"},
                            }),
              expected);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Stop\\Before"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Stop\\After"));
}

}  // namespace
}  // namespace qlpos::test
