// The database behind the registry stand-in: this process's one SQLite connection to the
// store, its schema, its transactions, and the mapping of SQLite results onto Win32 error
// codes. Every use of the connection and of the handle table happens under the store's lock.
//
// Schema (application_id 'QLRG', user_version 1):
//   keys(id, parent, name, folded): one row per key. HKEY_LOCAL_MACHINE is row 1 with parent
//     NULL, so no lookup by parent finds it. name keeps the case the key was created with;
//     folded (FoldName) is the lookup form, unique among siblings. Ids are AUTOINCREMENT and
//     never reused, so a handle to a deleted key points at nothing rather than at a newer key.
//   vals(key, name, folded, type, data): one row per value; data is a BLOB, byte for byte.
#pragma once

#include <sqlite3.h>
#include <sys/types.h>

#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/registry/handles.h"
#include "platform/sync/mutex.h"

namespace qlpos::registry {

// Raised inside a transaction to abandon it with a Win32 error code. It never leaves
// CRegStore::Transact.
struct CStoreError {
    LONG code;
};

// The Win32 error for an SQLite result code (extended codes allowed).
LONG ErrorFromSqlite(int rc);

enum class TxKind { Read, Write };

// One use of a cached prepared statement: bind, step, read columns. The statement is reset
// and its bindings cleared when the use ends, so it can be used again.
class CQuery {
  public:
    CQuery(class CRegStore& store, const char* sql);
    ~CQuery();
    CQuery(const CQuery&) = delete;
    CQuery& operator=(const CQuery&) = delete;

    CQuery& Bind(int index, std::int64_t value);
    CQuery& BindText(int index, std::string_view text);
    CQuery& BindBlob(int index, const void* data, std::size_t size);
    // TRUE when a row is ready, FALSE when the statement is done; throws CStoreError.
    bool Step();
    std::int64_t Int(int column) const;
    std::string Text(int column) const;
    std::vector<BYTE> Blob(int column) const;

  private:
    sqlite3_stmt* m_statement;
};

class CRegStore {
  public:
    static CRegStore& Instance();
    // The store's file: $QLPOS_REGISTRY, else the installation's default.
    static std::string Path();

    // Opens the store when needed and runs fn (returning LONG) in one transaction under the
    // store's lock. The transaction commits when fn returns ERROR_SUCCESS and rolls back
    // otherwise; a CStoreError thrown by fn, a failed commit or a failed open comes back as
    // its code. A Write transaction takes the write lock at once, so concurrent writers of
    // other processes queue on the busy time-out instead of failing half-way.
    template <class Fn>
    LONG Transact(TxKind kind, Fn&& fn);

    // Runs fn under the store's lock without touching the database (handle bookkeeping).
    template <class Fn>
    auto Locked(Fn&& fn) {
        CLock lock(m_mutex);
        return fn();
    }

    // Closes the connection and forgets every open handle; the next use opens the store that
    // $QLPOS_REGISTRY names then.
    void Reset();

    // Why the store cannot be opened, as one sentence naming its file and how to mend it; ""
    // when it opens.
    std::string Problem();

    // Inside a transaction: throws ERROR_ACCESS_DENIED when the store cannot be written.
    // Called from the transaction's fn, whose body the analysis sees apart from Transact and
    // so without the lock Transact holds around it.
    void RequireWritable() const NO_THREAD_SAFETY_ANALYSIS;
    // Inside a transaction or Locked.
    CHandleTable& Handles() { return m_handles; }

  private:
    friend class CQuery;
    CRegStore() = default;

    // reportRefusal: a refused store is said on standard error (once for each reason).
    LONG OpenLocked(bool reportRefusal = true) REQUIRES(m_mutex);
    // Records why the store is refused (said on standard error when reportRefusal, once for
    // each reason); ERROR_ACCESS_DENIED.
    LONG Refuse(std::string reason, bool reportRefusal) REQUIRES(m_mutex);
    // Says m_problem in the trace unless it was the last problem said.
    void TraceProblem() REQUIRES(m_mutex);
    LONG Connect(const std::string& path, bool readOnly, bool immutable) REQUIRES(m_mutex);
    LONG PrepareSchema() REQUIRES(m_mutex);
    void CloseLocked() REQUIRES(m_mutex);
    sqlite3_stmt* Statement(const char* sql) REQUIRES(m_mutex);
    void Execute(const char* sql) REQUIRES(m_mutex);
    void RollbackQuietly() REQUIRES(m_mutex);

    CMutex m_mutex;
    sqlite3* m_db GUARDED_BY(m_mutex) = nullptr;  // the connection, null while closed
    // The process that opened m_db; a forked child must not use it.
    pid_t m_owner GUARDED_BY(m_mutex) = 0;
    bool m_readOnly GUARDED_BY(m_mutex) = false;  // the store file or its folder cannot be written
    // Prepared once per connection.
    std::unordered_map<std::string, sqlite3_stmt*> m_statements GUARDED_BY(m_mutex);
    std::string m_problem GUARDED_BY(m_mutex);   // why the last open failed, "" after a good one
    std::string m_reported GUARDED_BY(m_mutex);  // the refusal last said on standard error
    std::string m_traced GUARDED_BY(m_mutex);    // the problem last said in the trace
    CHandleTable m_handles;
};

template <class Fn>
LONG CRegStore::Transact(TxKind kind, Fn&& fn) {
    CLock lock(m_mutex);
    try {
        if (const LONG rc = OpenLocked(); rc != ERROR_SUCCESS)
            return rc;
        Execute(kind == TxKind::Write && !m_readOnly ? "BEGIN IMMEDIATE" : "BEGIN");
        LONG result;
        try {
            result = fn();
            if (result == ERROR_SUCCESS)
                Execute("COMMIT");
        } catch (...) {
            RollbackQuietly();
            throw;
        }
        if (result != ERROR_SUCCESS)
            RollbackQuietly();
        return result;
    } catch (const CStoreError& error) {
        return error.code;
    } catch (const std::bad_alloc&) {
        return ERROR_OUTOFMEMORY;
    }
}

}  // namespace qlpos::registry
