// Window classes: case-insensitive names, refusal of incomplete or duplicate classes, atoms,
// and a class in use staying registered.
#include <gtest/gtest.h>

#include "tests/platform/window/test_windows.h"

namespace {

using qlpos::test::LoggingWindowProc;

// Fills in only the procedure and the name and leaves every other field zero. The struct keeps the
// name pointer itself, so the string must outlive it; the literals passed in this file do.
WNDCLASSW ClassNamed(LPCWSTR name) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = LoggingWindowProc;
    wc.lpszClassName = name;
    return wc;
}

// Works for a name and for an atom alike, as the class argument is passed on untouched. No
// creation data is handed over.
HWND CreateOf(LPCWSTR className) {
    return CreateWindowExW(0, className, u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

TEST(WindowClassNames, AreCaseInsensitiveAndCasePreserving) {
    struct Case {
        LPCWSTR registered;
        LPCWSTR other;
    };
    const Case cases[] = {
        {u"QLPOS.Test.CaseClass", u"qlpos.TEST.caseclass"},
        {u"\u00c4rger.Klasse", u"\u00e4RGER.klasse"},  // beyond ASCII too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.registered));
        WNDCLASSW wc = ClassNamed(c.registered);
        ASSERT_NE(RegisterClassW(&wc), 0);

        WNDCLASSW again = ClassNamed(c.other);
        // Cleared first, so that the code read below comes from this call and not from an earlier
        // one.
        SetLastError(0);
        EXPECT_EQ(RegisterClassW(&again), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));

        const HWND hwnd = CreateOf(c.other);
        ASSERT_NE(hwnd, nullptr);
        EXPECT_TRUE(DestroyWindow(hwnd));
        // Unregistering by the other spelling shows that this lookup ignores case too.
        EXPECT_TRUE(UnregisterClassW(c.other, nullptr));
    }
}

TEST(WindowClassNames, IncompleteClassesAreRefused) {
    WNDCLASSW noProc = ClassNamed(u"QLPOS.Test.NoProc");
    noProc.lpfnWndProc = nullptr;
    const WNDCLASSW noName = ClassNamed(nullptr);
    const WNDCLASSW emptyName = ClassNamed(u"");
    // Each struct lacks just one thing: noProc has a name, while noName and emptyName have a
    // procedure. The null entry stands for no struct at all.
    const WNDCLASSW* const cases[] = {nullptr, &noProc, &noName, &emptyName};
    for (const WNDCLASSW* wc : cases) {
        SetLastError(0);
        EXPECT_EQ(RegisterClassW(wc), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
}

TEST(WindowClassLifetime, ClassWithWindowsStaysRegisteredUntilTheyAreGone) {
    const WNDCLASSW wc = ClassNamed(u"QLPOS.Test.InUse");
    ASSERT_NE(RegisterClassW(&wc), 0);
    const HWND hwnd = CreateOf(wc.lpszClassName);
    ASSERT_NE(hwnd, nullptr);

    SetLastError(0);
    EXPECT_FALSE(UnregisterClassW(wc.lpszClassName, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));

    // The window has to go first: the same UnregisterClassW call that was refused above succeeds
    // once no window of the class is left.
    EXPECT_TRUE(DestroyWindow(hwnd));
    EXPECT_TRUE(UnregisterClassW(wc.lpszClassName, nullptr));

    SetLastError(0);
    EXPECT_FALSE(UnregisterClassW(wc.lpszClassName, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
    SetLastError(0);
    EXPECT_EQ(CreateOf(wc.lpszClassName), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
}

TEST(WindowClassLifetime, AtomNamesTheClassUntilItIsUnregistered) {
    const WNDCLASSW wc = ClassNamed(u"QLPOS.Test.ByAtom");
    const ATOM atom = RegisterClassW(&wc);
    ASSERT_NE(atom, 0);
    // The 16-bit atom is widened to pointer size, so the upper bits are zero and the value is a
    // number in the place of a string address.
    const auto byAtom = reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(atom));

    const HWND hwnd = CreateOf(byAtom);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_TRUE(DestroyWindow(hwnd));
    EXPECT_TRUE(UnregisterClassW(byAtom, nullptr));
    // Neither the atom nor the name may find the class any more.
    EXPECT_EQ(CreateOf(byAtom), nullptr);
    EXPECT_EQ(CreateOf(wc.lpszClassName), nullptr);
}

}  // namespace
