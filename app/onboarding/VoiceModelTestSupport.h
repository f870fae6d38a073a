#pragma once
#include "LocalHttpServer.h"
#include "dictation/ServerManager.h"

namespace murmelo::test {

// No server program: a start shows as its log line, and nothing runs.
inline ServerManager::Config serverConfig(const QString& root) {
    ServerManager::Config config;
    config.binary = root + "/no-server";
    config.modelsDir = root + "/models";
    config.port = freePort();
    return config;
}

}  // namespace murmelo::test
