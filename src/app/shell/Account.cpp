/*
 * Moves the signed-in user's avatar between the stored profile, the web API and the listeners of
 * the signals. refreshAvatar answers from the base64 picture in the profile or starts a download;
 * uploadAvatar sends a small copy, then clears that cache so that the next refreshAvatar downloads
 * again. Network calls run in the first function given to app::runThen, and the second one takes
 * their result and emits the signals. All of them work on the shared User::current().
 */
#include "app/shell/Account.h"

#include "app/threads/RunThen.h"
#include "network/ServerRequest.h"
#include "platform/Base64.h"
#include "records/User.h"

#include <QBuffer>
#include <QImage>

#include <optional>

namespace calmora {

namespace {

constexpr int kUploadedAvatarSize = 32;

QPixmap pictureFrom(const std::string& bytes)
{
    QPixmap picture;
    picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<uint>(bytes.size()));
    return picture;
}

} // namespace

Account::Account(AppServices services, QObject* parent) : QObject(parent), m_services(std::move(services)) {}

bool Account::hasProfile()
{
    return User::current()->userInfo().has_value();
}

std::shared_ptr<ServerRequest> Account::client() const
{
    return serverRequest ? serverRequest : ServerRequest::shared();
}

void Account::print(const std::string& line) const
{
    if (m_services.print)
        m_services.print(line);
}

void Account::refreshAvatar()
{
    const auto user = User::current();
    const auto info = user->userInfo();
    if (!info)
        return;
    if (info->picture) {
        // Bytes that are no image leave the avatar without one; text that is no base64 keeps the
        // placeholder.
        if (const auto bytes = platform::base64Decode(*info->picture))
            emit avatarChanged(pictureFrom(*bytes));
        return;
    }
    if (info->pictureUpdated)
        return;
    // Set before the download starts, so that another refresh in the meantime does not start a
    // second one. It stays set when the download fails.
    user->modifyUserInfo([](Auth0UserInfo& stored) { stored.pictureUpdated = true; });
    if (info->pictureUrl)
        downloadPicture(*info->pictureUrl, user->userId());
}

void Account::downloadPicture(const std::string& address, const std::string& userId)
{
    // The download works on copies of the client, the print function and the address, not on this
    // object, so it does not depend on how long the Account lives.
    app::runThen(
        this,
        [client = client(), print = m_services.print, address]() -> std::optional<std::string> {
            try {
                return client->downloadImage(address);
            } catch (const std::exception& error) {
                if (print)
                    print(error.what());
                return std::nullopt;
            }
        },
        [this, userId](std::optional<std::string> bytes) {
            if (!bytes)
                return;
            const auto current = User::current();
            // Someone else may have signed in while the picture came: it is not theirs.
            if (current->userId() != userId) {
                print("Avatar download dropped: the signed-in user changed");
                return;
            }
            // The user is saved only when the profile took the picture; the picture is shown
            // either way.
            if (current->modifyUserInfo(
                    [&bytes](Auth0UserInfo& stored) { stored.picture = platform::base64Encode(*bytes); })) {
                current->saveUser();
                emit userSaved();
            }
            emit avatarChanged(pictureFrom(*bytes));
        });
}

void Account::uploadAvatar(const QImage& image)
{
    const auto token = User::current()->token();
    if (!token) {
        print("No token, will not upload avatar");
        return;
    }
    // Stays empty when the image is null or cannot be encoded; uploadAvatar of the client is then
    // still called, without bytes.
    std::optional<std::string> png;
    // The aspect ratio is given up: a 640 x 480 image is squeezed to 32 x 32, not cropped.
    const QImage scaled = image.scaled(kUploadedAvatarSize, kUploadedAvatarSize, Qt::IgnoreAspectRatio,
                                       Qt::SmoothTransformation);
    QByteArray encoded;
    QBuffer buffer(&encoded);
    if (!scaled.isNull() && buffer.open(QIODevice::WriteOnly) && scaled.save(&buffer, "PNG"))
        png = encoded.toStdString();
    app::runThen(
        this,
        [client = client(), print = m_services.print, token, png] {
            try {
                client->uploadAvatar(*token, png);
                client->fetchUserInfo();
            } catch (const std::exception& error) {
                if (print)
                    print(std::string("Failed to upload avatar: ") + error.what());
                return false;
            }
            // The next refresh downloads the new picture.
            User::current()->modifyUserInfo([](Auth0UserInfo& stored) {
                // Both fields have to be reset, since refreshAvatar stops at either one. Without
                // an address there is nothing to download, so the cached picture stays.
                if (stored.pictureUrl) {
                    stored.pictureUpdated = false;
                    stored.picture.reset();
                }
            });
            return true;
        },
        [this](bool uploaded) {
            if (uploaded)
                emit avatarUploaded();
        });
}

void Account::signOut()
{
    User::current()->logout();
    if (m_services.sendToHelper)
        m_services.sendToHelper([](BrisktideHelperProtocol& helper) {
            helper.reloadUserWithUserId({}, [](const std::string&) {});
        });
}

} // namespace calmora
