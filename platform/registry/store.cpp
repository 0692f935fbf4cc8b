#include "platform/registry/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include "platform/base/trusted_file.h"
#include "platform/registry/default_store.h"
#include "platform/registry/store_seam.h"
#include "platform/sync/mutex.h"
#include "platform/trace/trace.h"

namespace qlpos::registry {

namespace {

constexpr int kApplicationId = 0x514C5247;  // "QLRG": tells our store from other SQLite files
constexpr int kSchemaVersion = 1;
// Long enough for another process's biggest write (an import) to finish.
constexpr int kBusyTimeoutMs = 5000;

constexpr char kSchema[] =
    "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER,"
    " name TEXT NOT NULL, folded TEXT NOT NULL, UNIQUE(parent, folded));"
    "CREATE TABLE vals(key INTEGER NOT NULL, name TEXT NOT NULL, folded TEXT NOT NULL,"
    " type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key, folded)) WITHOUT ROWID;"
    "INSERT INTO keys(id, parent, name, folded) VALUES"
    " (1, NULL, 'HKEY_LOCAL_MACHINE', 'hkey_local_machine'), (2, 1, 'SOFTWARE', 'software'),"
    " (3, 2, 'Classes', 'classes');"
    "PRAGMA application_id = 1363956295;"
    "PRAGMA user_version = 1;";
static_assert(kApplicationId == 1363956295 && kSchemaVersion == 1, "kSchema spells them out");

std::string StorePath() {
    const char* path = std::getenv("QLPOS_REGISTRY");
    return path && *path ? std::string(path) : DefaultStorePath();
}

// Root ignores permission bits, but a store whose file or folder has none set was made
// read-only on purpose, and root honours that too.
bool Writable(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && (info.st_mode & 0222) != 0 &&
           access(path.c_str(), W_OK) == 0;
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string FolderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

// A new store is readable by every point-of-sale process and writable by its owner alone,
// whatever the umask of the process that happens to create it. FALSE when it cannot be made.
bool CreateStoreFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno == EEXIST;  // another process was first
    const bool ok = fchmod(fd, 0644) == 0;
    ::close(fd);
    return ok;
}

// Why the store at path must not be used: it, its journal files or a folder on the way to
// them may be changed by someone other than its owner and root. "" when it may be used;
// checked then tells where the store really lies (the journal files lie beside that).
std::string UntrustedStoreReason(const std::string& path, CheckedFile* checked) {
    if (std::string reason = UntrustedFileReason(path, checked); !reason.empty())
        return "the registry store " + path + " is not used: " + reason;
    const std::string real = checked->resolved.empty() ? path : checked->resolved;
    for (const std::string& file : {real + "-wal", real + "-shm"}) {
        if (std::string reason = UntrustedFileReason(file); !reason.empty())
            return "the registry store " + path + " is not used: " + reason;
    }
    return {};
}

// Why the store SQLite opened at real must not be used: it is not the file that was checked
// (something was swapped in since), or SQLite's descriptor no longer names it. "" when it is.
std::string UntrustedOpenedReason(sqlite3* db, const std::string& path, const std::string& real,
                                  const CheckedFile& checked) {
    std::string reason;
    const int fd = ::open(real.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        reason = "the file " + real + " was replaced while it was being opened; try again";
    } else {
        reason = UntrustedDescriptorReason(fd, checked);
        ::close(fd);
    }
    int moved = 0;
    if (reason.empty() &&
        (sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || moved))
        reason = "the file " + real + " was replaced while it was being opened; try again";
    return reason.empty() ? reason : "the registry store " + path + " is not used: " + reason;
}

std::atomic<StoreOpenHook> g_openHook{nullptr};

// A path as an SQLite "file:" URI, for the parameters that plain names cannot carry.
std::string FileUri(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

std::string MissingStoreText(const std::string& path, const std::string& folder,
                             bool folderExists) {
    const std::string remedy =
        " (scripts/install.sh does this), or point QLPOS_REGISTRY at a "
        "store file of your own";
    if (!folderExists)
        return "there is no registry store: " + path + " does not exist, nor its folder " + folder +
               "; create the folder as root with sudo install -d -m 0755 " + folder + remedy;
    return "there is no registry store: " + path + " does not exist and this user may not " +
           "create it in " + folder + "; create it as root with sudo qlpos-setup list" + remedy;
}

}  // namespace

void SetStoreOpenHook(StoreOpenHook hook) {
    g_openHook.store(hook);
}

LONG ErrorFromSqlite(int rc) {
    switch (rc & 0xFF) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE:
            return ERROR_SUCCESS;
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_FORMAT:
        case SQLITE_SCHEMA:
        case SQLITE_MISMATCH:
            return ERROR_BADDB;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return ERROR_ACCESS_DENIED;
        case SQLITE_CANTOPEN:
            return ERROR_CANTOPEN;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return ERROR_SHARING_VIOLATION;
        case SQLITE_NOMEM:
            return ERROR_OUTOFMEMORY;
        case SQLITE_IOERR:
        case SQLITE_FULL:
            return ERROR_REGISTRY_IO_FAILED;
        case SQLITE_TOOBIG:
            return ERROR_INVALID_PARAMETER;
        default:
            return ERROR_GEN_FAILURE;
    }
}

// --- CQuery ----------------------------------------------------------------------------------

CQuery::CQuery(CRegStore& store, const char* sql) : m_statement(store.Statement(sql)) {}

CQuery::~CQuery() {
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

CQuery& CQuery::Bind(int index, std::int64_t value) {
    if (const int rc = sqlite3_bind_int64(m_statement, index, value); rc != SQLITE_OK)
        throw CStoreError{ErrorFromSqlite(rc)};
    return *this;
}

CQuery& CQuery::BindText(int index, std::string_view text) {
    if (const int rc = sqlite3_bind_text64(m_statement, index, text.data(), text.size(),
                                           SQLITE_TRANSIENT, SQLITE_UTF8);
        rc != SQLITE_OK)
        throw CStoreError{ErrorFromSqlite(rc)};
    return *this;
}

CQuery& CQuery::BindBlob(int index, const void* data, std::size_t size) {
    // A null pointer would bind SQL NULL; an empty value is a zero-length BLOB.
    const int rc = size == 0
                       ? sqlite3_bind_zeroblob(m_statement, index, 0)
                       : sqlite3_bind_blob64(m_statement, index, data, size, SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        throw CStoreError{ErrorFromSqlite(rc)};
    return *this;
}

bool CQuery::Step() {
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw CStoreError{ErrorFromSqlite(rc)};
}

std::int64_t CQuery::Int(int column) const {
    return sqlite3_column_int64(m_statement, column);
}

std::string CQuery::Text(int column) const {
    const auto* text = sqlite3_column_text(m_statement, column);
    const int size = sqlite3_column_bytes(m_statement, column);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size))
                : std::string();
}

std::vector<BYTE> CQuery::Blob(int column) const {
    const auto* data = static_cast<const BYTE*>(sqlite3_column_blob(m_statement, column));
    const int size = sqlite3_column_bytes(m_statement, column);
    return data ? std::vector<BYTE>(data, data + size) : std::vector<BYTE>();
}

// --- CRegStore -------------------------------------------------------------------------------

CRegStore& CRegStore::Instance() {
    // Never destroyed: static destructors of other modules may still use the registry. The
    // connection itself is closed at exit (see Connect).
    static CRegStore* const store = new CRegStore;
    return *store;
}

void CRegStore::Reset() {
    CLock lock(m_mutex);
    CloseLocked();
    m_handles.Clear();
}

void CRegStore::RequireWritable() const {
    if (m_readOnly)
        throw CStoreError{ERROR_ACCESS_DENIED};
}

LONG CRegStore::OpenLocked(bool reportRefusal) {
    if (m_db && m_owner == getpid())
        return ERROR_SUCCESS;
    if (m_db) {
        // A forked child inherited its parent's connection; SQLite forbids using it across
        // fork, and closing it here could disturb the parent, so it is abandoned unclosed.
        m_db = nullptr;
        m_statements.clear();
    }
    const std::string path = StorePath();
    m_problem.clear();
    // The store names the libraries every point-of-sale process loads and the devices it
    // opens: one that others may change is refused, and said so once on standard error, as
    // nothing else would tell the administrator why no device opens.
    CheckedFile checked;
    if (std::string reason = UntrustedStoreReason(path, &checked); !reason.empty())
        return Refuse(std::move(reason), reportRefusal);
    // From here on the store is reached by its real name, every link resolved, and opened
    // without following links: what is opened is what was checked, or the open fails.
    const std::string real = checked.resolved.empty() ? path : checked.resolved;
    const std::string folder = FolderOf(real);
    struct stat info {};
    if (lstat(real.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            m_problem = "the registry store " + path + " is not a file";
            TraceProblem();
            return ERROR_CANTOPEN;
        }
        m_readOnly = !Writable(real) || !Writable(folder);
    } else if (errno == ENOENT && IsFolder(folder) && Writable(folder)) {
        m_readOnly = false;
        if (!CreateStoreFile(real)) {
            m_problem = "the registry store " + path + " cannot be created";
            TraceProblem();
            return ERROR_CANTOPEN;
        }
    } else {
        m_problem = MissingStoreText(path, FolderOf(path), IsFolder(FolderOf(path)));
        TraceProblem();
        return ERROR_CANTOPEN;
    }
    // A store created since the check (here, or by another process at the same moment) is
    // checked as the file it now is.
    if (!checked.exists) {
        if (std::string reason = UntrustedStoreReason(real, &checked); !reason.empty())
            return Refuse(std::move(reason), reportRefusal);
    }
    if (const StoreOpenHook hook = g_openHook.load())
        hook(real);

    LONG rc = Connect(real, m_readOnly, false);
    if (rc == ERROR_SUCCESS) {
        if (std::string reason = UntrustedOpenedReason(m_db, path, real, checked);
            !reason.empty()) {
            CloseLocked();
            return Refuse(std::move(reason), reportRefusal);
        }
        rc = PrepareSchema();
    }
    if ((rc == ERROR_CANTOPEN || rc == ERROR_ACCESS_DENIED) && m_readOnly) {
        // Reading a WAL store needs its shared-memory file; in a folder this process may not
        // write, where that file is gone, the store can only be read as immutable (SQLite
        // says SQLITE_CANTOPEN, or SQLITE_READONLY_DIRECTORY for another user's store, as an
        // installation leaves root's). This process then may not see what the store's owner
        // writes while it runs; the next process does.
        CloseLocked();
        rc = Connect(real, true, true);
        if (rc == ERROR_SUCCESS) {
            if (std::string reason = UntrustedOpenedReason(m_db, path, real, checked);
                !reason.empty()) {
                CloseLocked();
                return Refuse(std::move(reason), reportRefusal);
            }
            rc = PrepareSchema();
        }
    }
    if (rc != ERROR_SUCCESS) {
        CloseLocked();
        m_problem = rc == ERROR_BADDB
                        ? "the file " + path + " is not a registry store, or it is damaged"
                        : "the registry store " + path + " cannot be opened (error " +
                              std::to_string(rc) + ")";
        TraceProblem();
    } else {
        const bool readOnly = m_readOnly;
        qlpos::trace::LineOf("store", [&] {
            return "using the registry store " + real + (readOnly ? " (read-only)" : "");
        });
    }
    return rc;
}

void CRegStore::TraceProblem() {
    // An application only sees its devices fail to open; the trace says why, once.
    if (m_problem != m_traced) {
        qlpos::trace::Line("store", m_problem);
        m_traced = m_problem;
    }
}

std::string CRegStore::Path() {
    return StorePath();
}

LONG CRegStore::Refuse(std::string reason, bool reportRefusal) {
    if (reportRefusal && reason != m_reported) {
        std::cerr << "qlpos: " << reason << '\n';
        m_reported = reason;
    }
    m_problem = std::move(reason);
    TraceProblem();
    return ERROR_ACCESS_DENIED;
}

std::string CRegStore::Problem() {
    CLock lock(m_mutex);
    try {
        if (OpenLocked(false) == ERROR_SUCCESS)
            return {};
    } catch (const std::bad_alloc&) {
        return "out of memory";
    }
    // The caller tells its user; the refusal need not be said again.
    m_reported = m_problem;
    return m_problem;
}

LONG CRegStore::Connect(const std::string& path, bool readOnly, bool immutable) {
    // m_mutex serialises every use; the name is the checked one, no link is to be followed.
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
    flags |= readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    std::string name = path;
    if (immutable) {
        flags |= SQLITE_OPEN_URI;
        name = FileUri(path) + "?immutable=1";
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(db);
        return rc == SQLITE_CANTOPEN ? ERROR_CANTOPEN : ErrorFromSqlite(rc);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    m_db = db;
    m_owner = getpid();

    // Closing at exit checkpoints the WAL and removes its files, so a store left alone is
    // one plain file. A thread still inside a call keeps the lock; then the OS closes it.
    static std::once_flag atExit;
    std::call_once(atExit, [] {
        std::atexit([] {
            CRegStore& store = Instance();
            if (!store.m_mutex.TryLock())
                return;
            if (store.m_owner == getpid())
                store.CloseLocked();
            store.m_mutex.Unlock();
        });
    });
    return ERROR_SUCCESS;
}

LONG CRegStore::PrepareSchema() {
    enum class State { Ours, Empty, Foreign };
    // The store's marks and its count of tables are read by one statement, so from one
    // snapshot: read one at a time, a store that another process creates in between would look
    // half made (no mark yet but tables already), and be taken for a foreign file.
    const auto state = [this]() REQUIRES(m_mutex) {
        sqlite3_stmt* statement = nullptr;
        int rc = sqlite3_prepare_v2(m_db,
                                    "SELECT application.application_id, version.user_version,"
                                    " (SELECT count(*) FROM sqlite_master)"
                                    " FROM pragma_application_id AS application,"
                                    " pragma_user_version AS version",
                                    -1, &statement, nullptr);
        std::int64_t application = 0;
        std::int64_t version = 0;
        std::int64_t objects = 0;
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(statement);
            if (rc == SQLITE_ROW) {
                application = sqlite3_column_int64(statement, 0);
                version = sqlite3_column_int64(statement, 1);
                objects = sqlite3_column_int64(statement, 2);
                rc = SQLITE_OK;
            }
        }
        sqlite3_finalize(statement);
        if (rc != SQLITE_OK)
            throw CStoreError{ErrorFromSqlite(rc)};
        if (application == kApplicationId && version == kSchemaVersion)
            return State::Ours;
        return application == 0 && objects == 0 ? State::Empty : State::Foreign;
    };

    // Processes opening a new store together both switch it to WAL, which needs the file to
    // themselves: SQLite refuses one of them at once instead of waiting, since waiting could
    // deadlock. That refusal is retried for as long as a busy wait lasts.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;) {
        try {
            if (!m_readOnly)
                Execute("PRAGMA journal_mode = WAL");
            State current = state();
            if (current == State::Empty && !m_readOnly) {
                Execute("BEGIN IMMEDIATE");  // another process may be creating it right now
                current = state();
                if (current == State::Empty) {
                    Execute(kSchema);
                    current = State::Ours;
                }
                Execute("COMMIT");
            }
            return current == State::Ours ? ERROR_SUCCESS : ERROR_BADDB;
        } catch (const CStoreError& error) {
            RollbackQuietly();
            if (error.code != ERROR_SHARING_VIOLATION ||
                std::chrono::steady_clock::now() >= deadline)
                return error.code;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void CRegStore::CloseLocked() {
    if (m_db && m_owner == getpid()) {
        for (auto& [sql, statement] : m_statements)
            sqlite3_finalize(statement);
        sqlite3_close_v2(m_db);
    }
    m_statements.clear();
    m_db = nullptr;
}

sqlite3_stmt* CRegStore::Statement(const char* sql) {
    const auto it = m_statements.find(sql);
    if (it != m_statements.end())
        return it->second;
    sqlite3_stmt* statement = nullptr;
    const int rc =
        sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        throw CStoreError{ErrorFromSqlite(rc)};
    }
    m_statements.emplace(sql, statement);
    return statement;
}

void CRegStore::Execute(const char* sql) {
    if (const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); rc != SQLITE_OK)
        throw CStoreError{ErrorFromSqlite(rc)};
}

void CRegStore::RollbackQuietly() {
    if (m_db && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace qlpos::registry
