// The thread that hosts the service objects of control objects in the hosted mode, as COM's
// host apartment does for an apartment object created from a thread without one: it creates
// and opens them, owns their hidden windows and dispatches its window messages for the
// process's life, and runs the calls that application threads carry to it one at a time.
//
// Contract: Run from any thread. A call waits until the host thread has run it; while the host
// thread runs a dialog or another call, carried calls wait their turn (a dialog's modal loop
// takes them, as it takes every sent message). Run on the host thread itself (an event handler
// or a dialog calling back) runs the work at once, so it cannot deadlock on itself.
#pragma once

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace opos {

class CHostThread {
  public:
    // The process's host thread, started on first use and stopped at exit (calls made after
    // that are refused: Run answers false).
    static CHostThread& Instance();

    // Runs work() on the host thread and returns once it has run (an exception it throws is
    // thrown here). false when the host thread no longer takes calls (the process is
    // ending): work has not run then.
    template <class Work>
    bool Run(Work&& work) {
        using Target = std::remove_reference_t<Work>;
        return RunErased(&work, [](void* target) { (*static_cast<Target*>(target))(); });
    }

    // Whether the calling thread is the host thread.
    bool IsCurrent() const;

    // What a carried call is: the work, and what became of it.
    struct Call {
        void* target;
        void (*invoke)(void* target);
        std::exception_ptr failure;  // set on the host thread, read after the hand-back
    };

  private:
    CHostThread();
    ~CHostThread() = delete;  // lives as long as the process
    // Ends the thread and waits for it (at exit).
    void Stop();
    CHostThread(const CHostThread&) = delete;
    CHostThread& operator=(const CHostThread&) = delete;

    bool RunErased(void* target, void (*invoke)(void* target));

    struct State;
    std::unique_ptr<State> m_state;  // the thread, its window and its id
};

}  // namespace opos
