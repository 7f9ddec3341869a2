/*
 * Builds the address of a QR sign-in page from the settings and a state value, or gives nothing
 * when an input cannot be used. The configured base is parsed first only as a check; the address
 * itself is put together as text from percent-encoded parts and parsed again, strictly, before it
 * is returned.
 */
#include "screens/account/WechatSignInAddress.h"

namespace calmora {

namespace {

QString encoded(const QString& text, const QByteArray& keep = {})
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, keep));
}

} // namespace

std::optional<QUrl> wechatSignInAddress(const ServiceSettings& settings, const std::string& state)
{
    const QUrl platform(QString::fromStdString(settings.wechatQrConnectBase), QUrl::StrictMode);
    if (!platform.isValid() || platform.scheme() != QLatin1String("https") || platform.host().isEmpty() ||
        settings.wechatAppId.empty() || state.empty())
        return std::nullopt;
    // The redirect keeps what a query may hold as it is, as the platform expects it.
    const QString redirect =
        encoded(QString::fromStdString(settings.webApiBase) + QStringLiteral("/user/login/wechat/callback"),
                QByteArrayLiteral("!$&'()*+,;=:@/?"));
    QString address = QString::fromStdString(settings.wechatQrConnectBase);
    // Without this a base ending in "/" would give "//connect/qrconnect" in the path, since the
    // text added next brings its own slash.
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    address += QStringLiteral("/connect/qrconnect?appid=") +
               encoded(QString::fromStdString(settings.wechatAppId)) + QStringLiteral("&redirect_uri=") +
               redirect + QStringLiteral("&response_type=code&scope=snsapi_login&state=") +
               encoded(QString::fromStdString(state));
    QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace calmora
