#pragma once

#include "app/shell/BtWindowController.h"
#include "app/shell/Sidebar.h"
#include "app/shell/UrlCallback.h"
#include "app/shell/UserDefaults.h"
#include "app/shell/ViewController.h"
#include "app/style/AppStyle.h"
#include "records/BtConfig.h"
#include "records/User.h"
#include "support/qt/QtTestEnvironment.h"

#include "FakeAppServices.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include <filesystem>
#include <memory>

namespace calmora::test {

// The identifier of the page on top of the main window's stack.
inline QString topPageId(ViewController& vc)
{
    auto* page = vc.topPage();
    return page ? page->objectName() : QString();
}

// A test of the shell: empty user defaults, nobody signed in, no WeChat sign-in waiting.
class ShellTest : public QtTest {
protected:
    void SetUp() override
    {
        QtTest::SetUp();
        applyAppStyle();
        std::filesystem::remove_all(BtConfig::appSupportDirectory());
        User::setCurrent(nullptr);
        WechatSignInWindow::shared().cancel();
    }
    void TearDown() override
    {
        m_window.reset();
        User::setCurrent(nullptr);
        QtTest::TearDown();
    }

    // The main window with its content, shown (which chooses the start page).
    BtWindowController& showMainWindow()
    {
        m_window = std::make_unique<BtWindowController>(fake.services().helperCheck);
        m_window->setCentralWidget(new ViewController(fake.services()));
        m_window->resize(1000, 700);
        m_window->show();
        // The title strip joins the window as it first shows; let it lay out.
        QCoreApplication::processEvents();
        return *m_window;
    }
    ViewController& vc() { return *m_window->vc; }

    static void signIn(const std::string& userId)
    {
        auto user = User::current();
        user->setUserId(userId);
        user->setToken(std::make_shared<const Auth0Token>("token-of-" + userId));
        User::writeCurrentUserId(userId);
        user->createUserFolder();
        user->saveUser();
    }

    // The sheet the window shows, if any.
    QMessageBox* sheet() const { return m_window ? m_window->findChild<QMessageBox*>() : nullptr; }

    // The sidebar as a person sees and uses it: the colour of a row, a click on it.
    QColor rowColor(int row) { return vc().sidebar()->rowView(row)->color(); }
    void clickRow(int row) { QTest::mouseClick(vc().sidebar()->rowView(row), Qt::LeftButton); }

    FakeAppServices fake;
    std::unique_ptr<BtWindowController> m_window;
};

} // namespace calmora::test
