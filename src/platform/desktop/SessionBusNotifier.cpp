/*
 * Calls the notification service's Notify method over GDBus and blocks until it answers or the
 * timeout passes. A failure at either step, connecting or calling, comes back as text in `error`
 * through takeMessage().
 */
#include "platform/desktop/SessionBusNotifier.h"

#include <gio/gio.h>

#include <utility>

namespace calmora::platform {

namespace {

// Takes over `failure`: the text is copied before the error is freed, so callers must not use the
// pointer afterwards.
std::string takeMessage(GError* failure)
{
    std::string message = failure ? failure->message : "unknown error";
    if (failure)
        g_error_free(failure);
    return message;
}

} // namespace

SessionBusNotifier::SessionBusNotifier(std::string programName, std::string iconPath,
                                       std::chrono::milliseconds callTimeout)
    : m_programName(std::move(programName)), m_iconPath(std::move(iconPath)), m_callTimeout(callTimeout)
{
}

bool SessionBusNotifier::notify(const std::string& title, const std::string& text, std::string& error)
{
    GError* failure = nullptr;
    // The process's shared connection to the session bus, made on first use.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
    if (!bus) {
        error = "no notification service: " + takeMessage(failure);
        return false;
    }
    // Both containers stay empty, but the method's signature requires them; g_variant_new()
    // consumes the builders.
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
    GVariant* arguments = g_variant_new("(susssasa{sv}i)", m_programName.c_str(), 0u, m_iconPath.c_str(),
                                        title.c_str(), text.c_str(), &actions, &hints, -1);
    // The call takes the floating `arguments`, so only the reply needs releasing. A reply of a
    // type other than "(u)" counts as a failure.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
        "org.freedesktop.Notifications", "Notify", arguments, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        static_cast<gint>(m_callTimeout.count()), nullptr, &failure);
    // Gives back this call's reference before the reply is examined, so both outcomes release it.
    g_object_unref(bus);
    if (!reply) {
        error = takeMessage(failure);
        return false;
    }
    g_variant_unref(reply);
    return true;
}

} // namespace calmora::platform
