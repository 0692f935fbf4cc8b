// The registry store a library uses when nobody names one: the system's for a system
// installation and for a build tree, the prefix's own for any other installation.
#include <gtest/gtest.h>

#include <string>

#include "platform/registry/default_store.h"

namespace qlpos::registry {
namespace {

// One row of the table: a library folder and the libdir it was configured with go into
// StorePathForLibraryFolder, and store is the exact path expected back; scenario only labels a
// failure.
struct DefaultStoreCase {
    const char* scenario;
    const char* libraryFolder;
    const char* libdir;
    const char* store;
};

// A prefix gets its own store when the folder ends in the whole libdir: /opt/qlpos/lib less lib
// leaves /opt/qlpos, hence /opt/qlpos/var/registry.db. The bin/.. and trailing slash rows need the
// path normalised first. A partial match, a relative folder or a bare root yields the system
// store.
const DefaultStoreCase kDefaultStoreCases[] = {
    {"a system install into /usr", "/usr/lib/x86_64-linux-gnu", "lib/x86_64-linux-gnu",
     "/var/lib/qlpos/registry.db"},
    {"a system install into /usr/local", "/usr/local/lib", "lib", "/var/lib/qlpos/registry.db"},
    {"a prefix of one's own", "/home/till/qlpos/lib/x86_64-linux-gnu", "lib/x86_64-linux-gnu",
     "/home/till/qlpos/var/registry.db"},
    {"a prefix under /opt", "/opt/qlpos/lib", "lib", "/opt/qlpos/var/registry.db"},
    {"a prefix reached through bin/..", "/srv/pos/bin/../lib", "lib", "/srv/pos/var/registry.db"},
    {"a library folder given with a trailing slash", "/srv/pos/lib/", "lib",
     "/srv/pos/var/registry.db"},
    {"a build tree", "/src/qlpos/build/default/platform", "lib/x86_64-linux-gnu",
     "/var/lib/qlpos/registry.db"},
    {"a folder that only ends like the library folder's last part", "/srv/pos/x86_64-linux-gnu",
     "lib/x86_64-linux-gnu", "/var/lib/qlpos/registry.db"},
    {"the root as prefix", "/lib", "lib", "/var/lib/qlpos/registry.db"},
    {"a relative folder", "prefix/lib", "lib", "/var/lib/qlpos/registry.db"},
};

// The rows are independent, and EXPECT lets the later ones run after a mismatch.
TEST(DefaultStoreTest, FollowsTheInstallationPrefix) {
    for (const DefaultStoreCase& c : kDefaultStoreCases)
        EXPECT_EQ(StorePathForLibraryFolder(c.libraryFolder, c.libdir), c.store) << c.scenario;
}

}  // namespace
}  // namespace qlpos::registry
