// A mutex and its scoped lock that carry clang's thread-safety attributes, so that the lock a
// field needs is stated in the code and checked by the compiler (-Wthread-safety) instead of
// a comment. Under GCC the attributes are empty and the types are plain std::mutex and
// std::unique_lock.
//
//   mutable CMutex m_lock;
//   int m_count GUARDED_BY(m_lock) = 0;      // reading or writing it needs m_lock
//   void Bump() REQUIRES(m_lock);            // the caller holds m_lock
//   { CLock lock(m_lock); ++m_count; }       // held to the end of the scope
//
// A condition variable waits on CLock::Std(); the analysis does not see the wait give the
// lock up and take it again, which is right for the code around it (held before and after).
// A predicate that reads guarded fields says so: [this]() REQUIRES(m_lock) { ... }.
#pragma once

#include <mutex>

#if defined(__clang__)
#define QLPOS_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define QLPOS_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) QLPOS_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY QLPOS_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) QLPOS_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) QLPOS_THREAD_ANNOTATION(pt_guarded_by(x))
#define ACQUIRED_BEFORE(...) QLPOS_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) QLPOS_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define REQUIRES(...) QLPOS_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) QLPOS_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) QLPOS_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) QLPOS_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) QLPOS_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define RETURN_CAPABILITY(x) QLPOS_THREAD_ANNOTATION(lock_returned(x))
// For the rare function whose locking the analysis cannot follow; say why beside it.
#define NO_THREAD_SAFETY_ANALYSIS QLPOS_THREAD_ANNOTATION(no_thread_safety_analysis)

// std::mutex as a capability. Not recursive; any thread may take it.
class CAPABILITY("mutex") CMutex {
  public:
    CMutex() = default;
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

    void Lock() ACQUIRE() { m_mutex.lock(); }
    void Unlock() RELEASE() { m_mutex.unlock(); }
    bool TryLock() TRY_ACQUIRE(true) { return m_mutex.try_lock(); }

  private:
    friend class CLock;
    std::mutex m_mutex;
};

// Holds a CMutex from construction to destruction; Unlock and Lock open and close a stretch
// without it (a call out that must not hold it), and the destructor releases it only if held.
class SCOPED_CAPABILITY CLock {
  public:
    explicit CLock(CMutex& mutex) ACQUIRE(mutex) : m_lock(mutex.m_mutex) {}
    ~CLock() RELEASE() = default;
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;

    void Unlock() RELEASE() { m_lock.unlock(); }
    void Lock() ACQUIRE() { m_lock.lock(); }

    // For std::condition_variable's waits, which give the lock up while they wait and hold it
    // again when they return. Do not unlock it through this reference.
    std::unique_lock<std::mutex>& Std() { return m_lock; }

  private:
    std::unique_lock<std::mutex> m_lock;
};
