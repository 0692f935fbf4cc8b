// A seam in opening the registry store for tests of the trust check: a hook called after the
// store's path has been checked and before SQLite opens it, so that a test can swap the file
// in between and see the open refused. No hook is set unless a test sets one.
#pragma once

#include <string>

namespace qlpos::registry {

// Called under the store's lock with the checked file's real name (every link resolved).
using StoreOpenHook = void (*)(const std::string& real);

// Sets the hook (null: none) for every later open of the store in this process.
void SetStoreOpenHook(StoreOpenHook hook);

}  // namespace qlpos::registry
