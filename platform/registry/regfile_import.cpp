/*
 * Applies a .reg file in two stages: RegParseFile first turns all the bytes into entries, then one
 * write transaction replays them in file order. Value entries go to the key that the last
 * CreateKey entry made current. A test hook, if set, is told of each applied entry and of the
 * moments before and after the commit.
 */
#include <atomic>
#include <string>

#include "platform/registry/import_seam.h"
#include "platform/registry/names.h"
#include "platform/registry/regfile_parse.h"
#include "platform/registry/store.h"
#include "platform/registry/tree.h"

using namespace qlpos::registry;

namespace {

std::atomic<ImportHook> g_importHook{nullptr};

void Step(ImportStep step, std::size_t applied) {
    // Loaded once, so the pointer tested is the one called even if another thread changes the hook
    // in between.
    if (const ImportHook hook = g_importHook.load())
        hook(step, applied);
}

std::int64_t BaseKey(CRegStore& store, HKEY root, bool create) {
    return root == HKEY_CLASSES_ROOT ? ClassesRootKey(store, create) : kMachineKeyId;
}

std::vector<WString> Names(const WString& subKey) {
    std::vector<WString> names;
    SplitKeyPath(subKey, &names);  // the parser has checked it
    return names;
}

}  // namespace

void qlpos::registry::SetImportHook(ImportHook hook) {
    g_importHook = hook;
}

LONG RegImportText(std::string_view bytes, RegImportError* error) {
    RegImportError ignored;
    if (!error)
        error = &ignored;
    std::vector<RegFileEntry> entries;
    if (!RegParseFile(bytes, &entries, error))
        return ERROR_BAD_FORMAT;

    CRegStore& store = CRegStore::Instance();
    // The body can hand back only an error code, so the failing entry is kept here for the message
    // built after the rollback.
    const RegFileEntry* tooDeep = nullptr;  // the key line the store cannot take
    const LONG rc = store.Transact(TxKind::Write, [&] {
        store.RequireWritable();
        // Value lines follow their "[KEY]" line, so the key created last is theirs.
        std::int64_t current = 0;
        std::size_t applied = 0;
        for (const RegFileEntry& entry : entries) {
            switch (entry.action) {
                case RegFileAction::DeleteKey: {
                    // Passing false keeps a deletion from creating HKEY_CLASSES_ROOT; base is then
                    // 0 if it is absent.
                    const std::int64_t base = BaseKey(store, entry.root, false);
                    const std::int64_t key =
                        base == 0 ? 0 : FindPath(store, base, Names(entry.subKey));
                    if (key != 0)
                        DeleteTree(store, key, false);
                    // The deleted tree may have held the current key, so its id must not be used
                    // again.
                    current = 0;
                    break;
                }
                case RegFileAction::CreateKey:
                    current =
                        CreatePath(store, BaseKey(store, entry.root, true), Names(entry.subKey));
                    if (current == 0) {
                        tooDeep = &entry;
                        return ERROR_BAD_FORMAT;  // rolls back what the file applied so far
                    }
                    break;
                case RegFileAction::SetValue:
                    SetValue(store, current, entry.valueName, entry.type, entry.data.data(),
                             entry.data.size());
                    break;
                case RegFileAction::DeleteValue:
                    DeleteValue(store, current, entry.valueName);
                    break;
            }
            // Counts every entry, even a deletion that found nothing, so the first call reports 1.
            Step(ImportStep::Applied, ++applied);
        }
        Step(ImportStep::Committing, applied);
        return ERROR_SUCCESS;
    });
    // Tested before rc, which is an error here as well, so that the message names the line.
    if (tooDeep) {
        error->line = tooDeep->line;
        error->message = "the key lies deeper than " + std::to_string(kMaxKeyDepth) +
                         " levels below HKEY_LOCAL_MACHINE, the most the registry allows";
        return ERROR_BAD_FORMAT;
    }
    if (rc != ERROR_SUCCESS) {
        error->line = 0;
        error->message = "the registry store refused the changes";
        return rc;
    }
    Step(ImportStep::Committed, entries.size());
    return rc;
}
