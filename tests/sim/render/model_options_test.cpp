// The model file the renderer takes its paper from: what is not a regular file is refused at
// once, never opened and waited on.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>

#include <gtest/gtest.h>

#include "sim/render/renderer.h"
#include "tests/support/fixtures.h"

namespace qlpos::sim::render::test {
namespace {

TEST(ModelOptions, OnlyARegularFileIsRead) {
    qlpos::test::TempDir dir;
    const std::string model = (dir.Path() / "wide.ini").string();
    std::ofstream(model) << "[POSPRINTER]\nRecLineChars=64\nRecLineWidth=832\n";
    const std::string fifo = (dir.Path() / "fifo.ini").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    RenderOptions options;
    EXPECT_TRUE(ReadModelOptions(model, &options));
    EXPECT_EQ(options.paperWidth, 832);

    for (const std::string& path : {fifo, dir.Path().string(), std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        auto read = std::async(std::launch::async, [&] {
            RenderOptions refused;
            return ReadModelOptions(path, &refused);
        });
        if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // A reader waiting for the FIFO's writer: give it one, so the test ends.
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            ADD_FAILURE() << "still waiting after 5 s";
            read.wait();
            ::close(writer);
            continue;
        }
        EXPECT_FALSE(read.get());
    }
}

}  // namespace
}  // namespace qlpos::sim::render::test
