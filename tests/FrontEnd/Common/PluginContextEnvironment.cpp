// The support library gets its memory through the plug-in API with the
// current plug-in context, as it does inside a request: every test of this
// program runs with a fake framework's compiler context made current.
#include "tests/Src/Library/FakeFramework.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class PluginContextEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        fake_ = std::make_unique<FakeFramework>();
        KXSetCurrentPluginContext(fake_->Context());
    }
    void TearDown() override
    {
        KXClearCurrentPluginContext();
        fake_.reset();
    }

private:
    std::unique_ptr<FakeFramework> fake_;
};

[[maybe_unused]] ::testing::Environment *const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new PluginContextEnvironment);

}  // namespace
