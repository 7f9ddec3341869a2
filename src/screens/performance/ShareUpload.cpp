/*
 * Builds the texts of the share exchange and sends nothing itself. One boundary goes into one
 * request, as header and body must agree on it, and the address in the reply to that request
 * becomes the page to open.
 */
#include "screens/performance/ShareUpload.h"

#include "network/UrlText.h"
#include "platform/LocalCalendar.h"
#include "platform/Uuid.h"
#include "records/Auth0Error.h"

#include <QUrl>

namespace calmora {

std::string newShareBoundary()
{
    return "Boundary-" + platform::newUuidText();
}

HttpRequest shareUploadRequest(const std::string& webApiBase, const std::optional<std::string>& accessToken,
                               const std::string& boundary, const std::string& png)
{
    HttpRequest request;
    request.url = webApiBase + "/user/share";
    if (!isValidHttpUrl(request.url))
        throw Auth0Error::invalidInput();
    request.method = "POST";
    request.timeout = std::chrono::seconds(60);
    if (accessToken)
        request.setHeader("Authorization", *accessToken);
    request.setHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    std::string body;
    // The fixed text takes 109 bytes, so 160 lets the body grow without a second allocation.
    body.reserve(png.size() + 2 * boundary.size() + 160);
    body += "\r\n--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"share.png\"\r\n";
    body += "Content-Type: image/png \r\n\r\n";
    body += png;
    // The line break before the dashes belongs to the delimiter, not to the image.
    body += "\r\n--" + boundary + "--\r\n";
    request.body = std::move(body);
    return request;
}

std::optional<std::string> sharePageAddress(const std::string& webApiBase, const std::string& provider,
                                            const std::string& replyUrl)
{
    if (!isValidHttpUrl(replyUrl))
        return std::nullopt;
    const QUrl reply(QString::fromStdString(replyUrl), QUrl::StrictMode);
    // Decoded here because formUrlEncode encodes again: "a%20b.png" would otherwise be encoded
    // twice. A path ending in a slash has no name.
    const QString name = reply.fileName(QUrl::FullyDecoded);
    if (!reply.isValid() || name.isEmpty())
        return std::nullopt;
    const std::string address = webApiBase + "/user/createShare?" +
                                formUrlEncode({{"provider", provider}, {"name", name.toStdString()}});
    if (!isValidHttpUrl(address))
        return std::nullopt;
    return address;
}

std::string savedCardFileName(platform::TimePoint now)
{
    // Dots part the time, since Windows allows no colon in file names.
    return "CalmoraShare" + platform::formatLocal(now, "%Y-%m-%d %H.%M.%S") + ".png";
}

} // namespace calmora
