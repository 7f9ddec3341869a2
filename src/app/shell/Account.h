#pragma once

#include "app/shell/AppServices.h"

#include <QObject>
#include <QPixmap>

#include <memory>

class QImage;

namespace calmora {

class ServerRequest;

// The signed-in person as the main window shows them: the avatar picture with its one download per
// profile and its cache in the profile, the avatar upload and signing out. It holds no widget; the window
// listens to its signals.
class Account : public QObject {
    Q_OBJECT
public:
    explicit Account(AppServices services, QObject* parent = nullptr);

    // Where the web API's avatar requests go (the shared client unless a test says otherwise).
    std::shared_ptr<ServerRequest> serverRequest;

    // Whether the signed-in user has a profile; nobody is signed in without one.
    static bool hasProfile();

    // The avatar of the signed-in profile: a cached picture comes at once (avatarChanged). Without one,
    // the picture's address is downloaded once per profile; it is stored and shown only if the same user
    // is still signed in when it arrives.
    void refreshAvatar();
    // Sends a new picture to the web API and takes the profile back from it; avatarUploaded when done.
    void uploadAvatar(const QImage& image);
    // Signs the user out here and tells the helper.
    void signOut();

signals:
    void avatarChanged(const QPixmap& picture);
    void avatarUploaded();
    // The profile was written to the user's folder.
    void userSaved();

private:
    void downloadPicture(const std::string& address, const std::string& userId);
    std::shared_ptr<ServerRequest> client() const;
    void print(const std::string& line) const;

    AppServices m_services;
};

} // namespace calmora
