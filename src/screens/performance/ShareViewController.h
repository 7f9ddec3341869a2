#pragma once

#include "app/navigation/NSNavigationController.h"
#include "records/StatStreak.h"

#include <QPointer>

#include <cstdint>
#include <optional>
#include <string>

class QAbstractButton;
class QFrame;
class QLabel;
class QMenu;

namespace calmora {

// The page "Share": a card with the person's avatar, name and current streak (days, focus hours,
// distractions blocked) and their rank among all users, and the ways to pass it on: a share page of the
// web API for six services, a menu that copies or opens the image, and saving it as a PNG file. The card
// has a fixed size, so its image is the same on every screen. The close button brings back the main pages.
class ShareViewController : public NSNavigationController {
    Q_OBJECT
public:
    static constexpr QSize kCardSize{400, 484};

    explicit ShareViewController(QWidget* parent = nullptr);

    // Avatar, name and the streak's texts from the signed-in user and `current`.
    void fillCard();
    // Asks the web API how the current streak ranks and shows the answer; a failure is only printed.
    void loadRank();
    // "You rank higher than 42% of Calmora users in Streaks", the number in yellow.
    void showRank(std::int64_t rank);
    // The card as PNG bytes, also written to "image.png" in the base folder; nothing when it cannot be
    // drawn or encoded.
    std::optional<std::string> renderCard();
    // Uploads the card and opens the web API's share page for the provider in the browser.
    void shareTo(const QString& provider);
    // A menu that copies the card to the clipboard or opens it in the desktop's image viewer.
    void showSharingPicker();
    // Asks where to save the card, proposing a dated name in cardFolder(), and writes it there (with
    // ".png" added to a name without a type); a failed write is said in the main window.
    void saveCard();
    // The pictures folder where it exists, else the home folder.
    static QString cardFolder();
    // The path, with ".png" added when its name has no type.
    static QString withImageSuffix(const QString& path);
    void closeButtonClicked();

    // The rank sentence's text for a rank (rich text).
    static QString rankText(std::int64_t rank);

    QPointer<QLabel> avatarImageView;
    QPointer<QLabel> nameView;
    QPointer<QLabel> daysTextView;
    QPointer<QLabel> hoursTextView;
    QPointer<QLabel> distractorsTextView;
    QPointer<QLabel> rankTextView;
    QPointer<QFrame> box;
    QPointer<QMenu> sharingPicker;
    std::optional<StatStreak> current;
    bool isLoaded() const { return m_loaded; }

signals:
    // The streak is read and the card filled.
    void cardFilled();
    // The rank request answered (shown or not).
    void rankAnswered();
    // A share upload ended: the share page was opened, or not.
    void shareFinished(bool opened);

protected:
    void viewDidLoad() override;

private:
    QWidget* makeCard();
    QWidget* makeActions();
    QAbstractButton* makeProviderButton(const QString& title, const QString& provider, QWidget* parent);

    bool m_loaded = false;
};

} // namespace calmora
