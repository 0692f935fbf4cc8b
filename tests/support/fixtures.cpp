/*
 * Gives tests paths, temporary folders, environment variables and a registry store of their own,
 * and runs commands or reads files for them. The fixtures change state of the whole process in
 * their constructors and put it back in their destructors, so nested ones must end in reverse
 * order.
 */
#include "tests/support/fixtures.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/registry/registry.h"

namespace qlpos::test {

std::filesystem::path BinDir() {
    return QLPOS_BIN_DIR;
}
std::filesystem::path ServiceLibraryPath() {
    return BinDir() / "libQLPOSPrinter.so";
}
std::filesystem::path SourceDir() {
    return QLPOS_SOURCE_DIR;
}

TempDir::TempDir() {
    // mkdtemp writes the real name over the X's, so it needs a string it can change.
    std::string pattern = (std::filesystem::temp_directory_path() / "qlpos-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        std::abort();
    m_path = pattern;
}

TempDir::~TempDir() {
    // Taking the error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : m_name(name) {
    if (const char* previous = std::getenv(name)) {
        // Tells a variable that was set but empty from one that was not set.
        m_hadPrevious = true;
        m_previous = previous;
    }
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (m_hadPrevious)
        setenv(m_name.c_str(), m_previous.c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

TempRegistry::TempRegistry() : m_store(m_dir.Path() / "registry.db") {
    if (const char* previous = std::getenv("QLPOS_REGISTRY")) {
        m_hadPrevious = true;
        m_previous = previous;
    }
    setenv("QLPOS_REGISTRY", m_store.c_str(), 1);
    RegResetStore();
}

TempRegistry::~TempRegistry() {
    // Lets go of the store before the variable changes back and before m_dir, destroyed after this
    // body, removes the folder.
    RegResetStore();
    if (m_hadPrevious) {
        setenv("QLPOS_REGISTRY", m_previous.c_str(), 1);
    } else {
        unsetenv("QLPOS_REGISTRY");
    }
}

CommandResult RunCommand(const std::string& commandLine, bool mergeStderr) {
    CommandResult result;
    // The redirection binds to the last command of the line: in "a; b" it covers b alone.
    const std::string line = mergeStderr ? commandLine + " 2>&1" : commandLine;
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    // A shell ended by a signal has no exit status and gives -1, as does a failed popen.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace qlpos::test
