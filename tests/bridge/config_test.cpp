// The bridge's configuration file: what it accepts, and that a line it does not understand
// stops the bridge with the line named rather than being skipped.
#include <gtest/gtest.h>

#include "bridge/config.h"

namespace {

using qlpos::bridge::ParseConfig;

// The card origin has no origin line of its own here, yet it may connect; the plain origin gains
// no card rights in return.
TEST(BridgeConfig, ReadsEveryKeyAndTrustsCardOriginsToConnect) {
    std::string error;
    const auto config = ParseConfig(R"(# the shop's bridge
address = 0.0.0.0
port = 9100
origin = https://pos.example
card-origin = https://pay.example
token = s3cret
max-message = 2048
max-sessions = 200
max-pending = 4
max-devices = 3
error-answer-ms = 2500
)",
                                    &error);
    // ASSERT, since the lines below dereference config, which is empty when parsing fails.
    ASSERT_TRUE(config) << error;
    EXPECT_EQ(config->address, "0.0.0.0");
    EXPECT_EQ(config->port, 9100);
    EXPECT_TRUE(config->OriginAllowed("https://pos.example"));
    EXPECT_TRUE(config->OriginAllowed("https://pay.example"));
    EXPECT_FALSE(config->CardAllowed("https://pos.example"));
    EXPECT_TRUE(config->CardAllowed("https://pay.example"));
    // This begins with the allowed origin, so a prefix comparison would let it in.
    EXPECT_FALSE(config->OriginAllowed("https://pos.example.attacker"));
    EXPECT_EQ(config->token, "s3cret");
    EXPECT_EQ(config->maxMessage, 2048u);
    EXPECT_EQ(config->maxSessions, 200u);
    EXPECT_EQ(config->maxPending, 4u);
    EXPECT_EQ(config->maxDevices, 3u);
    EXPECT_EQ(config->errorAnswer.count(), 2500);
}

TEST(BridgeConfig, AnEmptyFileListensOnLoopbackForNoOrigin) {
    std::string error;
    // A text without lines is no error: no key is required, and the defaults stand.
    const auto config = ParseConfig("", &error);
    ASSERT_TRUE(config) << error;
    EXPECT_EQ(config->address, "127.0.0.1");
    EXPECT_TRUE(config->origins.empty());
    EXPECT_TRUE(config->token.empty());
}

TEST(BridgeConfig, RefusesWhatItDoesNotUnderstandNamingTheLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"port = 8737\nlisten 1", "line 2: expected key = value"},
        {"prot = 1", "line 1: unknown key prot"},
        {"port = 70000", "line 1: port takes a number from 0 to 65535"},
        {"port = 80x", "line 1: port takes a number from 0 to 65535"},
        {"max-sessions = 0", "line 1: max-sessions takes a number from 1 to 4096"},
        {"max-message = -1", "line 1: max-message takes a number from 1024 to 67108864"},
    };
    for (const auto& row : cases) {
        // Fresh for each row, so a message left from the row before can't satisfy the check.
        std::string error;
        EXPECT_FALSE(ParseConfig(row.text, &error)) << row.text;
        EXPECT_EQ(error, row.error);
    }
}

}  // namespace
