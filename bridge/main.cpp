// qlpos-bridge: serves the printer, cash drawer and card reader to web pages of the
// configured origins over a local WebSocket, until SIGINT or SIGTERM.
#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>

#include "bridge/config.h"
#include "bridge/log.h"
#include "bridge/server.h"

int main(int argc, char** argv) {
    CLI::App app{
        "qlpos-bridge: the printer, cash drawer and card reader for browser point of sale, over "
        "a local WebSocket (ws://ADDRESS:PORT/ws). Serves its web client at /qlpos.js, a demo "
        "page at /, Prometheus metrics at /metrics and /health.",
        "qlpos-bridge"};
    std::string configPath = "/etc/qlpos/bridge.conf";
    std::optional<std::uint16_t> port;
    app.add_option("-c,--config", configPath, "the configuration file")->capture_default_str();
    app.add_option("-p,--port", port, "the port, over the configuration's");
    app.set_version_flag("--version", "qlpos-bridge " QLPOS_PACKAGE_VERSION);
    CLI11_PARSE(app, argc, argv);

    std::string error;
    std::optional<qlpos::bridge::Config> config = qlpos::bridge::LoadConfig(configPath, &error);
    if (!config) {
        std::fprintf(stderr, "qlpos-bridge: %s\n", error.c_str());
        return 2;
    }
    if (port)
        config->port = *port;

    // The signals are taken by sigwait, so they are blocked before any thread starts.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    qlpos::bridge::CServer server(*config);
    if (!server.Start(&error)) {
        std::fprintf(stderr, "qlpos-bridge: %s\n", error.c_str());
        return 1;
    }
    qlpos::bridge::Log("listening on " + config->address + ":" + std::to_string(server.Port()));
    int received = 0;
    sigwait(&signals, &received);
    qlpos::bridge::Log("stopping");
    server.Stop();
    return 0;
}
