#include "app/shell/UrlCallback.h"

#include "platform/Base64.h"
#include "platform/Utf8Text.h"

#include <QByteArray>
#include <QUrl>
#include <QUrlQuery>

#include <array>

namespace calmora {

namespace {

constexpr std::array<std::string_view, 2> kSchemes = {"calmora", "brisktide"};
constexpr std::string_view kWechatSuccessRoute = "login/wechat/success?";

// A value as the query carries it (every escape well-formed), decoded; nothing when its bytes are not UTF-8.
std::optional<std::string> decodedValue(const QString& encoded)
{
    std::string bytes = QByteArray::fromPercentEncoding(encoded.toUtf8()).toStdString();
    if (!platform::isValidUtf8(bytes))
        return std::nullopt;
    return bytes;
}

} // namespace

UrlEventRoute routeUrlEvent(std::string_view text)
{
    UrlEventRoute route;
    // Strict: an address with a blank, a control character or a broken escape is no address.
    if (!platform::isValidUtf8(text))
        return route;
    const QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return route;
    const std::string scheme = url.scheme().toStdString(); // QUrl keeps schemes in lower case
    for (const auto ours : kSchemes) {
        if (scheme != ours)
            continue;
        route.schemeMatched = true;
        // The prefixes are compared on the text as it came, with the scheme written as we write it.
        const std::string withSlashes = std::string(ours) + "://";
        const std::string bare = std::string(ours) + ":";
        if (text.starts_with(withSlashes))
            route.remainder = std::string(text.substr(withSlashes.size()));
        else if (text.starts_with(bare))
            route.remainder = std::string(text.substr(bare.size()));
        break;
    }
    return route;
}

std::optional<std::string> wechatSuccessQuery(std::string_view remainder)
{
    if (!remainder.starts_with(kWechatSuccessRoute))
        return std::nullopt;
    return std::string(remainder.substr(kWechatSuccessRoute.size()));
}

std::optional<WechatLoginQuery> readWechatLoginQuery(std::string_view query)
{
    // Read as the query of an address, so that a fragment after it is no part of the last value.
    const QUrl carrier(QStringLiteral("?") +
                           QString::fromUtf8(query.data(), static_cast<qsizetype>(query.size())),
                       QUrl::StrictMode);
    if (!carrier.isValid())
        return std::nullopt;
    const QUrlQuery pairs(carrier);
    // A key given twice counts with its later value.
    const auto value = [&pairs](const QString& key) -> std::optional<QString> {
        const QStringList values = pairs.allQueryItemValues(key, QUrl::FullyEncoded);
        return values.isEmpty() ? std::nullopt : std::optional(values.last());
    };
    const auto userId = value(QStringLiteral("userId"));
    const auto accessToken = value(QStringLiteral("accessToken"));
    if (!userId || !accessToken)
        return std::nullopt;
    auto token = decodedValue(*accessToken);
    if (!token)
        return std::nullopt;
    WechatLoginQuery login;
    login.accessToken = std::move(*token);
    if (const auto base64 = decodedValue(*userId)) {
        if (auto bytes = platform::base64Decode(*base64); bytes && platform::isValidUtf8(*bytes))
            login.userId = std::move(*bytes);
    }
    return login;
}

std::string printableUrl(std::string_view text)
{
    return std::string(text.substr(0, text.find('?')));
}

} // namespace calmora
