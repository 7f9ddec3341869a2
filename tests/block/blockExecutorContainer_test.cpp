// The runner's hand-over fields: what the session runner may take or clear while the helper's
// requests change them.
#include "block/BlockExecutorContainer.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace calmora;

namespace {

// Gives an executor in the running phase without calling start(): the phase is set by hand, so
// nothing is blocked or stored.
BlockExecutorPtr runningExecutor()
{
    // Static, so the home is made on the first call and outlives this function for every executor
    // built later.
    static test::TempHome home;
    auto executor = std::make_shared<BlockExecutor>(std::make_shared<BlockSession>(), false, false);
    executor->phase = BlockExecutor::Phase::running;
    return executor;
}

TEST(BlockExecutorContainer, WaitingSessionIsTakenOnlyOnceNoExecutorIsLeft)
{
    BlockExecutorContainer container;
    auto running = runningExecutor();
    container.setExecutor(running);
    auto waiting = std::make_shared<BlockSession>();
    // Accepting a session asks the running executor to stop instead of replacing it; the new
    // session waits its turn.
    container.acceptSession(waiting);
    EXPECT_TRUE(running->wantsStop);

    EXPECT_EQ(container.takeNextSessionIfIdle(), nullptr);
    EXPECT_EQ(container.nextSession(), waiting) << "still waiting, not lost";
    ASSERT_TRUE(container.clearExecutor(running));
    EXPECT_EQ(container.takeNextSessionIfIdle(), waiting);
    EXPECT_EQ(container.nextSession(), nullptr);
}

TEST(BlockExecutorContainer, ClearingAnExecutorThatWasReplacedLeavesTheNewOne)
{
    BlockExecutorContainer container;
    auto old = runningExecutor();
    auto replacement = runningExecutor();
    container.setExecutor(replacement);
    // Clearing goes by identity: only the executor now held may be cleared, so a late clear cannot
    // drop its successor.
    EXPECT_FALSE(container.clearExecutor(old));
    EXPECT_EQ(container.executor(), replacement);
}

TEST(BlockExecutorContainer, BlocklistUuidKeepsTheLatestUntilTaken)
{
    BlockExecutorContainer container;
    container.requestBlocklistReload("first");
    container.requestBlocklistReload("second");
    // The second request overwrites the first, and taking the value empties the field.
    EXPECT_EQ(container.takeBlocklistNeedsReload(), "second");
    EXPECT_EQ(container.blocklistNeedsReload(), std::nullopt);
}

} // namespace
