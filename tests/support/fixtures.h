// Test fixtures shared by every test program: where the built programs and the service
// library are, a temporary folder, and a temporary registry store.
#pragma once

#include <filesystem>
#include <string>

namespace qlpos::test {

// The folder of the built programs and libraries, and the service library in it.
std::filesystem::path BinDir();
std::filesystem::path ServiceLibraryPath();
std::filesystem::path SourceDir();

// A fresh folder under the system's temporary folder, removed with its contents on
// destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

// Sets an environment variable for the fixture's lifetime (nullptr: unsets it), and puts back
// what was there before.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string m_name;
    std::string m_previous;
    bool m_hadPrevious = false;
};

// Points $XDG_STATE_HOME at a new temporary folder for the fixture's lifetime: the printer
// keeps its stored bitmaps and logos in ImageFolder(), $XDG_STATE_HOME/qlpos.
class TempStateHome {
  public:
    TempStateHome() : m_env("XDG_STATE_HOME", m_dir.Path().c_str()) {}
    const std::filesystem::path& Path() const { return m_dir.Path(); }
    std::filesystem::path ImageFolder() const { return m_dir.Path() / "qlpos"; }

  private:
    TempDir m_dir;
    ScopedEnv m_env;
};

// Points $QLPOS_REGISTRY at a new store in a temporary folder for the fixture's lifetime and
// resets the process's store connection on entry and exit. Every test with devices also gets
// a state folder of its own, so that no printer's stored images reach the user's.
class TempRegistry {
  public:
    TempRegistry();
    ~TempRegistry();
    const std::filesystem::path& StorePath() const { return m_store; }
    const std::filesystem::path& Folder() const { return m_dir.Path(); }
    const TempStateHome& StateHome() const { return m_state; }

  private:
    TempDir m_dir;
    TempStateHome m_state;
    std::filesystem::path m_store;
    std::string m_previous;
    bool m_hadPrevious = false;
};

// Runs a command line through /bin/sh; returns its exit status and what it wrote to
// standard output (standard error is appended when mergeStderr is set).
struct CommandResult {
    int status = -1;
    std::string output;
};
CommandResult RunCommand(const std::string& commandLine, bool mergeStderr = false);

// The whole content of a file, byte for byte; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);

}  // namespace qlpos::test
