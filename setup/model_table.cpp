/*
 * Answers what a printer model can do from a fixed table, and lists the models that can be set up
 * from the model files in a folder. The three queries share one lookup, in which an unknown model
 * counts as having no product id, drawer port or MSR. The two sources are not checked against each
 * other, so a model file may name a model the table lacks.
 */
#include "setup/model_table.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/ui/control_state.h"

namespace setup {

// Models can share a product id, as QLP-K51 and QLP-K51n do with 7C41, so an id does not identify
// one model.
const std::vector<ModelRow> kModelTable = {
    {u"QLP-T10", u"7A11", false, true},   {u"QLP-T10e", u"", false, true},
    {u"QLP-T11", u"7A12", false, true},   {u"QLP-T21", u"7A23", false, true},
    {u"QLP-T30", u"7A24", false, true},   {u"QLP-K51", u"7C41", false, false},
    {u"QLP-K51n", u"7C41", false, false}, {u"QLP-K53", u"7C42", true, false},
    {u"QLP-K53n", u"7C42", true, false},  {u"QLP-K53n_2inch", u"7C42", true, false},
    {u"QLP-D70", u"7B51", true, true},    {u"QLP-D71", u"7B52", true, true},
    {u"QLP-D73", u"7B53", true, false},   {u"QLP-M25", u"7D61", false, true},
    {u"QLP-M35", u"7D62", false, true},   {u"QLP-M45", u"7D63", false, true},
    {u"QLM-V9", u"", false, true},
};

namespace {

// "QLP-T10 (2)" is cut to "QLP-T10" and found. Names must match whole, so QLP-K53 does not find
// QLP-K53n. The pointer returned is into kModelTable.
const ModelRow* Find(WStringView model) {
    const size_t open = model.find(u'(');
    if (open != WStringView::npos) {
        model = model.substr(0, open);
        while (!model.empty() && model.back() == u' ')
            model.remove_suffix(1);
    }
    for (const ModelRow& row : kModelTable) {
        if (CompareNoCase(row.model, model) == 0)
            return &row;
    }
    return nullptr;
}

}  // namespace

WString UsbProductIdForModel(WStringView model) {
    const ModelRow* row = Find(model);
    return row ? WString(row->usbProductId) : WString();
}

bool ModelHasDrawerPort(WStringView deviceName) {
    const ModelRow* row = Find(deviceName);
    return row && row->drawerPort;
}

bool ModelHasMsr(WStringView deviceName) {
    const ModelRow* row = Find(deviceName);
    return row && row->msr;
}

std::vector<WString> ModelNames(WStringView folder) {
    std::vector<WString> names;
    if (folder.empty())
        return names;
    // The folder is written the Windows way in the registry; "\" separates folders here too.
    std::string path = WideToUtf8(folder);
    std::replace(path.begin(), path.end(), '\\', '/');
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
        const std::filesystem::path& file = entry.path();
        std::string extension = file.extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](char c) { return static_cast<char>(std::tolower(c)); });
        if (extension == ".ini" && entry.is_regular_file(error))
            names.push_back(Utf8ToWide(file.stem().string()));
    }
    // Directory order is unspecified, so sort for a stable list.
    std::sort(names.begin(), names.end(),
              [](const WString& a, const WString& b) { return CompareNoCase(a, b) < 0; });
    return names;
}

}  // namespace setup
