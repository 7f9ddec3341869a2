/*
 * Checks that a page finds its host by climbing its chain of parent widgets, and gets null when
 * there is none.
 */
#include "screens/common/MainWindowHost.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

// It is both a widget and a host, so it can stand in the parent chain; only its address is
// compared, hence the empty overrides.
class RecordingHost : public QWidget, public calmora::MainWindowHost {
public:
    void showMainPages() override {}
    void showLoginPage() override {}
    void showSidebar(bool) override {}
    void refreshAccountView() override {}
    void deselectSidebar() override {}
    void showMessageBox() override {}
    void showMessage(const QString&) override {}
    void uploadAvatar(const QImage&) override {}
};

} // namespace

TEST(MainWindowHost, IsFoundAmongThePagesAncestorsAndAbsentForALonePage)
{
    RecordingHost host;
    // The container puts the page two levels below the host, so looking at the direct parent alone
    // would fail.
    auto* container = new QWidget(&host);
    auto* page = new QWidget(container);
    EXPECT_EQ(calmora::mainWindowHost(page), &host);
    EXPECT_EQ(calmora::mainWindowHost(&host), &host);

    QWidget lonePage;
    EXPECT_EQ(calmora::mainWindowHost(&lonePage), nullptr);
    EXPECT_EQ(calmora::mainWindowHost(nullptr), nullptr);
}
