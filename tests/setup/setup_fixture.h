// The setup program's tests share this: a temporary registry store whose installation folder
// holds a few model files, the scripted user installed as the dialog backend, and helpers to
// run the main window with a script, read entries and export the device classes.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/registry/regfile.h"
#include "platform/registry/registry.h"
#include "platform/ui/scripted_backend.h"
#include "setup/main_window.h"
#include "setup/registry_io.h"
#include "setup/resource.h"
#include "setup/templates.h"
#include "tests/support/fixtures.h"

namespace qlpos::test {

class SetupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetAppTitle(u"QuorelPOSSetup");
        setup::RegisterProgramIcon();
        SetInstDir(Utf8ToWide(m_models.Path().string()));
        WriteModel("QLP-D70", "437(USA),850(Multilingual),1252");
        WriteModel("QLP-D73", "");
        WriteModel("QLP-T10", "437");
        WriteModel("QLP-K51", "");
    }
    void TearDown() override { SetAppTitle(u""); }

    static void SetInstDir(WStringView folder) {
        CRegKey install;
        ASSERT_EQ(install.Create(HKEY_LOCAL_MACHINE, setup::kInstallKey), ERROR_SUCCESS);
        ASSERT_EQ(install.SetStringValue(u"InstDir", folder), ERROR_SUCCESS);
    }

    // A model file; without a list the model offers the default "437".
    void WriteModel(const std::string& model, const std::string& characterSets) {
        std::ofstream file(m_models.Path() / (model + ".ini"));
        file << "[POSPRINTER]\nResolution=180\n";
        if (!characterSets.empty())
            file << "CharacterSetList=" << characterSets << "\nCharacterSet=437\n";
    }
    std::string ModelFile(const std::string& model) const {
        std::ifstream file(m_models.Path() / (model + ".ini"));
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    // Runs the main window; script acts in it.
    void RunMain(DialogScript script) {
        m_user.Expect(IDD_QUORELPOSSETUP_DIALOG, std::move(script));
        setup::CQuorelPOSSetupDlg window;
        EXPECT_EQ(window.DoModal(), IDCANCEL);
    }

    // The device classes as a .reg text.
    static std::string Export() {
        std::string text;
        EXPECT_EQ(RegExportText(HKEY_LOCAL_MACHINE, u"Software\\OLEforRetail\\ServiceOPOS", &text),
                  ERROR_SUCCESS);
        return text;
    }

    // A value of an entry (REG_SZ as text, REG_DWORD in decimal), "<missing>" when absent.
    static std::string Value(WStringView path, LPCWSTR name) {
        CRegKey key;
        if (key.Open(HKEY_LOCAL_MACHINE, WString(path).c_str(), KEY_READ) != ERROR_SUCCESS)
            return "<no key>";
        DWORD type = 0;
        std::vector<BYTE> data;
        if (key.QueryValue(name, &type, &data) != ERROR_SUCCESS)
            return "<missing>";
        if (type == REG_DWORD && data.size() == 4)
            return std::to_string(data[0] | data[1] << 8 | data[2] << 16 | data[3] << 24);
        return WideToUtf8(setup::ReadRegString(key.Get(), name));
    }

    // An entry written by hand, as another maker's tool or an older setup would.
    static void WriteEntry(setup::DeviceKind kind, WStringView name, WStringView company,
                           WStringView deviceName = u"", WStringView ldn = u"") {
        CRegKey classKey;
        ASSERT_EQ(classKey.Create(HKEY_LOCAL_MACHINE, setup::ClassOf(kind).classKey),
                  ERROR_SUCCESS);
        CRegKey entry;
        ASSERT_EQ(entry.Create(classKey.Get(), WString(name).c_str()), ERROR_SUCCESS);
        entry.SetStringValue(u"Company", company);
        if (!deviceName.empty())
            entry.SetStringValue(u"DeviceName", deviceName);
        entry.SetStringValue(u"LDN", ldn);
        if (!ldn.empty())
            classKey.SetStringValue(WString(ldn).c_str(), name);
    }

    std::vector<WString> MessageTexts() const {
        std::vector<WString> texts;
        for (const auto& box : m_user.MessageBoxes())
            texts.push_back(box.text);
        return texts;
    }

    TempRegistry m_registry;
    TempDir m_models;
    CScriptedDialogBackend m_user;
    CScopedDialogBackend m_installed{&m_user};
};

// Paths of the three classes' entries.
inline WString PrinterPath(WStringView key) {
    return setup::EntryPath(setup::DeviceKind::Printer, key);
}
inline WString DrawerPath(WStringView key) {
    return setup::EntryPath(setup::DeviceKind::CashDrawer, key);
}
inline WString MsrPath(WStringView key) {
    return setup::EntryPath(setup::DeviceKind::Msr, key);
}

}  // namespace qlpos::test
