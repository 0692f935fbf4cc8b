// Where the registry store lies when $QLPOS_REGISTRY does not say: beside the installation the
// platform library belongs to, so that a package installed into a folder of one's own finds the
// store its installer registered into (scripts/install.sh chooses the same file).
#pragma once

#include <string>

namespace qlpos::registry {

// The store of a system installation (prefix /, /usr or /usr/local), and of a library that is not
// installed at all (a build tree).
inline constexpr char kSystemStorePath[] = "/var/lib/qlpos/registry.db";

// The default store for a library that lies in libraryFolder, installed with the prefix-relative
// library folder libdir ("lib", "lib/x86_64-linux-gnu"): kSystemStorePath for the prefixes /,
// /usr and /usr/local and for a folder that does not end in libdir; else PREFIX/var/registry.db.
std::string StorePathForLibraryFolder(const std::string& libraryFolder, const std::string& libdir);

// The default store of this process: StorePathForLibraryFolder for the folder the platform
// library was loaded from (kSystemStorePath when that cannot be told).
std::string DefaultStorePath();

}  // namespace qlpos::registry
