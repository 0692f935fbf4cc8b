// What the kernel says of the mapping that holds an address (/proc/self/smaps): whether a
// core dump leaves it out ("dd" among its VmFlags).
#pragma once

namespace qlpos::test {

// TRUE when the mapping holding address is marked do-not-dump; FALSE when it is not, or no
// mapping holds it.
bool OnNoDumpPage(const void* address);

}  // namespace qlpos::test
