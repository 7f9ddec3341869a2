#pragma once

#include "PerformanceTestSupport.h"
#include "platform/LocalCalendar.h"
#include "screens/performance/ShareViewController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace calmora::test {

// A test of the share card: a page test with a person of the stand-in to show it for.
class SharePageTest : public PerformancePageTest {
protected:
    // A person of the stand-in with a token, signed in here, with a current streak of three days, an
    // hour and a half of focus and 7 distractions blocked.
    void signInWithStreak()
    {
        using namespace std::chrono_literals;
        userId = standin->createUser("ada@example.com", "Secret-123", "Ada", "Lovelace");
        accessToken = standin->issueTokens(userId).accessToken;
        signIn(userId, accessToken);
        Auth0UserInfo info(userId);
        info.firstName = "Ada";
        info.lastName = "Lovelace";
        User::current()->setUserInfo(info);
        HistoryWriter writer(userId);
        const auto today = platform::startOfLocalDay(platform::systemClock().now());
        writer.add(platform::addLocalDays(today, -2) + 9h, 30min, 3, 0);
        writer.add(platform::addLocalDays(today, -1) + 9h, 30min, 0, 2);
        writer.add(today + 1min, 30min, 2, 0);
    }

    ShareViewController& showCard()
    {
        auto& page = show<ShareViewController>(QStringLiteral("Share"));
        EXPECT_TRUE(waitFor([&] { return page.isLoaded(); }));
        return page;
    }

    std::string userId;
    std::string accessToken;
};

} // namespace calmora::test
