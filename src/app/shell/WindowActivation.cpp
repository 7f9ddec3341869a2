#include "app/shell/WindowActivation.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <chrono>
#include <memory>

namespace calmora {

namespace {

// How long the window manager has to grant the plain activation before it is asked in its own terms.
constexpr std::chrono::milliseconds kActivationGrace{300};

// Asks the window manager of an X display to activate the window, as a pager or task bar does on a
// person's click (source indication 2): window managers grant that where they refuse an application's
// own request.
void askWindowManagerToActivate(const QWidget& window)
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, id), nullptr), &std::free);
    static constexpr char kAtomName[] = "_NET_ACTIVE_WINDOW";
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof kAtomName - 1, kAtomName),
                              nullptr),
        &std::free);
    if (!tree || !atom)
        return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = atom->atom;
    event.data.data32[0] = 2; // on behalf of the person
    event.data.data32[1] = XCB_CURRENT_TIME;
    event.data.data32[2] = XCB_NONE;
    xcb_send_event(connection, 0, tree->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
}

} // namespace

void bringToFront(QWidget& window)
{
    if (window.isMinimized())
        window.showNormal();
    else
        window.show();
    window.raise();
    window.activateWindow();
    if (!qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        return;
    QTimer::singleShot(kActivationGrace, &window, [target = QPointer<QWidget>(&window)] {
        if (target && target->isVisible() && !target->isActiveWindow())
            askWindowManagerToActivate(*target);
    });
}

} // namespace calmora
