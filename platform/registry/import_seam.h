// A seam in the .reg import for tests of crash safety: a hook the import calls at each step
// of its transaction, so that a test can stop a writer process at a chosen point (a child
// that kills itself there) and check that the store holds the old or the new entries, never
// a mix. No hook is set unless a test sets one.
#pragma once

#include <cstddef>

namespace qlpos::registry {

enum class ImportStep {
    Applied,     // one more entry of the file is applied (inside the transaction)
    Committing,  // every entry is applied; the transaction is about to commit
    Committed,   // the transaction has committed
};

// Called on the importing thread with the step and the count of entries applied so far.
using ImportHook = void (*)(ImportStep step, std::size_t applied);

// Sets the hook (null: none) for every later import of the process.
void SetImportHook(ImportHook hook);

}  // namespace qlpos::registry
