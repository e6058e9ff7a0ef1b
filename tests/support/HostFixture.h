#pragma once

#include <Host.h>

#include <gtest/gtest.h>

#include <memory>

namespace Quor::Testing {

/// The path of the component library that the build made.
inline const char* componentLibraryPath() {
    return TARN_LIBRARY_PATH;
}

/// A host with the component loaded, shut down after each test.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<Host::Host>(Host::Host::Options{componentLibraryPath()});
    }
    void TearDown() override {
        if (host)
            host->shutdown();
    }

    std::unique_ptr<Host::Host> host;
};

} // namespace Quor::Testing
