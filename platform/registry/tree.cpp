/*
 * Maps registry keys and values onto SQL over two tables, keys and vals. A key row points at its
 * parent row, so FindPath and CreatePath walk a path one name at a time through FindSubKey; a
 * value row points at its key. Lookups compare the form FoldName gives, while the name column
 * keeps the spelling handed back. Functions that change rows call RequireWritable before they do.
 */
#include "platform/registry/tree.h"

#include "platform/registry/names.h"

namespace qlpos::registry {

namespace {

constexpr WCHAR kClassesPath[] = u"SOFTWARE\\Classes";

// Reads columns by position, so the query must select name, type and data in that order and stand
// on a row.
CValue ReadValue(const CQuery& query) {
    return CValue{Utf8ToWide(query.Text(0)), static_cast<DWORD>(query.Int(1)), query.Blob(2)};
}

}  // namespace

bool KeyExists(CRegStore& store, std::int64_t key) {
    CQuery query(store, "SELECT 1 FROM keys WHERE id = ?1");
    return query.Bind(1, key).Step();
}

std::optional<CSubKey> FindSubKey(CRegStore& store, std::int64_t parent, WStringView name) {
    CQuery query(store, "SELECT id, name FROM keys WHERE parent = ?1 AND folded = ?2");
    query.Bind(1, parent).BindText(2, FoldName(name));
    if (!query.Step())
        return std::nullopt;
    return CSubKey{query.Int(0), Utf8ToWide(query.Text(1))};
}

// With names empty the result is key itself, unchecked. When a name is missing, *storedPath keeps
// what was found before it: for A, B, C without C it holds A\B.
std::int64_t FindPath(CRegStore& store, std::int64_t key, const std::vector<WString>& names,
                      WString* storedPath) {
    if (storedPath)
        storedPath->clear();
    for (const WString& name : names) {
        const auto child = FindSubKey(store, key, name);
        if (!child)
            return 0;
        key = child->id;
        if (storedPath) {
            if (!storedPath->empty())
                *storedPath += u'\\';
            *storedPath += child->name;
        }
    }
    return key;
}

std::size_t KeyDepth(CRegStore& store, std::int64_t key) {
    // Bounded, so that a damaged store whose parents form a loop still answers.
    CQuery query(store,
                 "WITH RECURSIVE up(id, depth) AS (SELECT ?1, 0 UNION ALL"
                 " SELECT keys.parent, up.depth + 1 FROM keys JOIN up ON keys.id = up.id"
                 " WHERE keys.parent IS NOT NULL AND up.depth < ?2)"
                 " SELECT max(depth) FROM up");
    // The key starts at depth 0 and each parent adds one, so a key two levels down yields 0, 1, 2
    // and the maximum 2. Stopping at kMaxKeyDepth + 1 still shows CreatePath that the limit is
    // passed.
    query.Bind(1, key).Bind(2, static_cast<std::int64_t>(kMaxKeyDepth) + 1).Step();
    return static_cast<std::size_t>(query.Int(0));
}

std::int64_t CreatePath(CRegStore& store, std::int64_t key, const std::vector<WString>& names,
                        bool* created) {
    if (created)
        *created = false;
    // Windows refuses a key deeper than this; a deeper chain would also cost each export and
    // import time and room that grow with the square of its depth.
    if (names.size() > kMaxKeyDepth || KeyDepth(store, key) + names.size() > kMaxKeyDepth)
        return 0;
    bool isNew = false;
    for (const WString& name : names) {
        if (const auto child = FindSubKey(store, key, name)) {
            key = child->id;
            isNew = false;
            continue;
        }
        // Required only once a key is missing, so a path that already exists also resolves in a
        // store that cannot be written.
        store.RequireWritable();
        CQuery insert(store, "INSERT INTO keys(parent, name, folded) VALUES(?1, ?2, ?3)");
        insert.Bind(1, key).BindText(2, WideToUtf8(name)).BindText(3, FoldName(name));
        insert.Step();
        // Must run before another insert on this connection, as SQLite remembers only the latest
        // row id; the next name goes below it.
        CQuery id(store, "SELECT last_insert_rowid()");
        id.Step();
        key = id.Int(0);
        isNew = true;
    }
    if (created)
        *created = isNew;
    return key;
}

std::int64_t ClassesRootKey(CRegStore& store, bool create) {
    std::vector<WString> names;
    SplitKeyPath(kClassesPath, &names);
    return create ? CreatePath(store, kMachineKeyId, names) : FindPath(store, kMachineKeyId, names);
}

std::vector<CSubKey> SubKeys(CRegStore& store, std::int64_t key) {
    CQuery query(store, "SELECT id, name FROM keys WHERE parent = ?1 ORDER BY folded");
    query.Bind(1, key);
    std::vector<CSubKey> keys;
    while (query.Step())
        keys.push_back(CSubKey{query.Int(0), Utf8ToWide(query.Text(1))});
    return keys;
}

// Orders as SubKeys does, so an index means the same key in both. Positions are counted afresh on
// each call: with A, B, C, deleting A moves B to index 0, and index 1 is then C.
std::optional<CSubKey> SubKeyAt(CRegStore& store, std::int64_t key, DWORD index) {
    CQuery query(store,
                 "SELECT id, name FROM keys WHERE parent = ?1 ORDER BY folded LIMIT 1 OFFSET ?2");
    query.Bind(1, key).Bind(2, index);
    if (!query.Step())
        return std::nullopt;
    return CSubKey{query.Int(0), Utf8ToWide(query.Text(1))};
}

std::int64_t CountSubKeys(CRegStore& store, std::int64_t key) {
    CQuery query(store, "SELECT count(*) FROM keys WHERE parent = ?1");
    query.Bind(1, key).Step();
    return query.Int(0);
}

std::vector<CValue> Values(CRegStore& store, std::int64_t key) {
    CQuery query(store, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY folded");
    query.Bind(1, key);
    std::vector<CValue> values;
    while (query.Step())
        values.push_back(ReadValue(query));
    return values;
}

std::optional<CValue> ValueAt(CRegStore& store, std::int64_t key, DWORD index) {
    CQuery query(store,
                 "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY folded"
                 " LIMIT 1 OFFSET ?2");
    query.Bind(1, key).Bind(2, index);
    if (!query.Step())
        return std::nullopt;
    return ReadValue(query);
}

std::optional<CValue> FindValue(CRegStore& store, std::int64_t key, WStringView name) {
    CQuery query(store, "SELECT name, type, data FROM vals WHERE key = ?1 AND folded = ?2");
    query.Bind(1, key).BindText(2, FoldName(name));
    if (!query.Step())
        return std::nullopt;
    return ReadValue(query);
}

void SetValue(CRegStore& store, std::int64_t key, WStringView name, DWORD type, const BYTE* data,
              std::size_t size) {
    store.RequireWritable();
    // The upsert needs (key, folded) to be unique in vals. The update leaves out name, so writing
    // PORT over a stored Port changes only type and data.
    CQuery query(store,
                 "INSERT INTO vals(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
                 " ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type,"
                 " data = excluded.data");
    query.Bind(1, key).BindText(2, WideToUtf8(name)).BindText(3, FoldName(name));
    query.Bind(4, type).BindBlob(5, data, size);
    query.Step();
}

bool DeleteValue(CRegStore& store, std::int64_t key, WStringView name) {
    store.RequireWritable();
    CQuery query(store, "DELETE FROM vals WHERE key = ?1 AND folded = ?2 RETURNING 1");
    query.Bind(1, key).BindText(2, FoldName(name));
    // RETURNING gives a row for a deleted value and none for a miss; stepping until no row is left
    // lets the statement finish.
    bool deleted = false;
    while (query.Step())
        deleted = true;
    return deleted;
}

void DeleteTree(CRegStore& store, std::int64_t key, bool keepKey) {
    store.RequireWritable();
    // Values go first: the subtree is found by walking keys rows, and without those the values
    // below could not be traced.
    CQuery values(store,
                  "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL"
                  " SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id)"
                  " DELETE FROM vals WHERE key IN tree");
    values.Bind(1, key).Step();
    // With keepKey the condition fails only for the row whose id is ?1, so that row alone
    // survives; without it every row of the subtree goes.
    CQuery keys(store,
                "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL"
                " SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id)"
                " DELETE FROM keys WHERE id IN tree AND NOT (?2 AND id = ?1)");
    keys.Bind(1, key).Bind(2, keepKey ? 1 : 0).Step();
}

}  // namespace qlpos::registry
