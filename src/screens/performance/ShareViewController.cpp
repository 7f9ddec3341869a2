/*
 * Shows the user's streak as a card and sends that card out as an image. The constructor builds
 * empty widgets; viewDidLoad fills in the user at once, then the streak after a background read,
 * and then asks for the rank. Sharing, the picker and saving all begin with renderCard, which
 * draws the card widget as it stands at that moment. Work handed to app::runThen captures its
 * input by value, and widgets are touched in the second function, which receives the result.
 */
#include "screens/performance/ShareViewController.h"

#include "app/controls/GreenButton.h"
#include "app/style/AppStyle.h"
#include "app/style/Palette.h"
#include "app/style/TextStyle.h"
#include "app/style/ViewLayer.h"
#include "app/threads/RunThen.h"
#include "network/ServerRequest.h"
#include "platform/Base64.h"
#include "platform/Files.h"
#include "records/BtConfig.h"
#include "records/SessionHistory.h"
#include "records/User.h"
#include "screens/common/MainWindowHost.h"
#include "screens/common/PageDialogs.h"
#include "screens/common/PageLook.h"
#include "screens/performance/PerformanceViews.h"
#include "screens/performance/PlainNumbers.h"
#include "screens/performance/ShareUpload.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <filesystem>
#include <iostream>

namespace calmora {

namespace {

constexpr int kAvatarSize = 88;
constexpr double kCardRadius = 24;

void print(const std::string& line)
{
    std::cout << line << std::endl;
}

// The cast finds an Auth0Error behind the base reference, so its own description is logged instead
// of what(). Callers must catch by reference, as a copy would lose the derived type.
std::string describe(const std::exception& error)
{
    if (const auto* refusal = dynamic_cast<const Auth0Error*>(&error))
        return refusal->errorDescription();
    return error.what();
}

// One fixed file: renderCard overwrites it each time, and the picker's "Open image" opens it.
std::filesystem::path cardImagePath()
{
    return std::filesystem::path(BtConfig::appSupportDirectory()) / "image.png";
}

// The card's face: a rounded panel that runs from violet at the top into the page's dark grey.
class CardBox : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
        QLinearGradient fill(0, 0, 0, height());
        fill.setColorAt(0, Palette::selectionBackground());
        // The same colour at 0.55 and at 1 ends the gradient just past the middle; the rest of the
        // card is plain.
        fill.setColorAt(0.55, Palette::cardBackground());
        fill.setColorAt(1, Palette::cardBackground());
        painter.fillPath(shape, fill);
        // A soft ring behind the avatar.
        QColor ring = Palette::white();
        ring.setAlphaF(0.08f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ring);
        // The centre is worked out from the layout, not read from the avatar: the top margin of 32
        // plus half of 88 gives y = 76, and a radius of 54 lets the ring stand out 10 pixels. The
        // top margin in makeCard must change together with this 32.
        painter.drawEllipse(QPointF(width() / 2.0, 32 + kAvatarSize / 2.0), kAvatarSize / 2.0 + 10,
                            kAvatarSize / 2.0 + 10);
    }
};

// The image clipped to a circle of the avatar's size.
QPixmap circularAvatar(const QImage& image, qreal scale)
{
    // At scale 2 the pixmap has 176 pixels a side, and the device pixel ratio set next keeps the
    // painter's coordinates at 88, so the drawing below is the same at each scale.
    QPixmap round(QSize(kAvatarSize, kAvatarSize) * scale);
    round.setDevicePixelRatio(scale);
    // A new pixmap's contents are undefined; the transparent fill keeps the corners outside the
    // circle see-through.
    round.fill(Qt::transparent);
    QPainter painter(&round);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, kAvatarSize, kAvatarSize));
    painter.setClipPath(circle);
    painter.drawImage(QRectF(0, 0, kAvatarSize, kAvatarSize),
                      image.scaled(QSize(kAvatarSize, kAvatarSize) * scale, Qt::KeepAspectRatioByExpanding,
                                   Qt::SmoothTransformation));
    return round;
}

QLabel* centred(QLabel* label)
{
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QString span(const QString& text, int pixelSize, int weight, const QColor& color)
{
    // The text is escaped so that a "<" or "&" in it is not read as markup, and pre-wrap keeps the
    // spaces at the ends of the pieces that rankText joins. All four values go into a single arg
    // call, which replaces them in one pass, so a percent sign in the text is not taken for a
    // placeholder.
    return QStringLiteral(
               "<span style=\"font-size:%1px; font-weight:%2; color:%3; white-space:pre-wrap\">%4</span>")
        .arg(QString::number(pixelSize), QString::number(weight), color.name(), text.toHtmlEscaped());
}

// What a share upload came to: the page to open, or why there is none.
struct ShareOutcome {
    // Empty with unusableReply false means that the exchange itself failed; the reason has then
    // been logged.
    std::optional<std::string> address;
    bool unusableReply = false; // the web API took the card but named no page to open
};

} // namespace

// Builds the widgets without reading any data; the card's texts stay empty until viewDidLoad runs.
ShareViewController::ShareViewController(QWidget* parent) : NSNavigationController(parent)
{
    setWindowTitle(QStringLiteral("Share"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(32, 16, 24, 24);
    page->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->addStretch(1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAccessibleName(tr("Close"));
    close->setToolTip(tr("Close"));
    close->setIcon(performanceImage(QStringLiteral("close")));
    close->setIconSize(QSize(22, 22));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QToolButton::clicked, this, &ShareViewController::closeButtonClicked);
    top->addWidget(close);
    page->addLayout(top);

    auto* body = new QHBoxLayout;
    body->setSpacing(48);
    body->addStretch(1);
    // The stretches on both sides keep the card and the actions together in the middle of a wide
    // window.
    body->addWidget(makeCard(), 0, Qt::AlignVCenter);
    body->addWidget(makeActions(), 0, Qt::AlignVCenter);
    body->addStretch(1);
    page->addLayout(body, 1);
}

QWidget* ShareViewController::makeCard()
{
    box = new CardBox(this);
    box->setObjectName(QStringLiteral("card"));
    // The fixed size is also the pixel size of the shared image, because renderCard draws at scale
    // 1.
    box->setFixedSize(kCardSize);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(28, 32, 28, 24);
    layout->setSpacing(0);

    avatarImageView = new QLabel(box);
    avatarImageView->setObjectName(QStringLiteral("avatar"));
    avatarImageView->setFixedSize(kAvatarSize, kAvatarSize);
    avatarImageView->setAccessibleName(tr("Avatar"));
    // The picture shown until fillCard finds one of the user's own. The icon is asked for at 176
    // pixels and drawn down to 88.
    avatarImageView->setPixmap(circularAvatar(
        performanceImage(QStringLiteral("avatar")).pixmap(QSize(kAvatarSize, kAvatarSize) * 2).toImage(), 1));
    layout->addWidget(avatarImageView, 0, Qt::AlignHCenter);
    layout->addSpacing(14);

    nameView = centred(pageLabel(QString(), 20, QFont::DemiBold, Palette::white(), box));
    nameView->setObjectName(QStringLiteral("name"));
    layout->addWidget(nameView);
    layout->addSpacing(26);

    daysTextView = centred(pageLabel(QString(), 32, QFont::Black, Palette::yellow(), box));
    daysTextView->setObjectName(QStringLiteral("days"));
    layout->addWidget(daysTextView);
    layout->addSpacing(24);

    auto* stats = new QHBoxLayout;
    stats->setSpacing(12);
    // The label is taken by reference to the member's QPointer, so the call itself fills
    // hoursTextView or distractorsTextView for fillCard to use later.
    const auto addStat = [&](QPointer<QLabel>& value, const QString& objectName, const QString& caption) {
        auto* tile = new QFrame(box);
        QColor veil = Palette::white();
        veil.setAlphaF(0.07f);
        ViewLayer::of(tile)->setBackgroundColor(veil);
        ViewLayer::of(tile)->setCornerRadius(14);
        auto* column = new QVBoxLayout(tile);
        column->setContentsMargins(8, 14, 8, 14);
        column->setSpacing(4);
        value = centred(pageLabel(QString(), 26, QFont::Bold, Palette::white(), tile));
        value->setObjectName(objectName);
        column->addWidget(value);
        column->addWidget(centred(pageLabel(caption, 12, QFont::Medium, Palette::lightGrey(), tile, true)));
        stats->addWidget(tile, 1);
    };
    addStat(hoursTextView, QStringLiteral("hours"), tr("focus hours"));
    addStat(distractorsTextView, QStringLiteral("distractors"), tr("distractions blocked"));
    layout->addLayout(stats);
    layout->addSpacing(20);

    rankTextView = centred(pageLabel(QString(), 12, QFont::Normal, Palette::white(), box, true));
    rankTextView->setObjectName(QStringLiteral("rank"));
    // rankText returns HTML, so the format is set outright and not left to the label's guess.
    rankTextView->setTextFormat(Qt::RichText);
    QFont kerned = rankTextView->font();
    kerned.setLetterSpacing(QFont::AbsoluteSpacing, 1.12);
    rankTextView->setFont(kerned);
    layout->addWidget(rankTextView);
    // Spare height gathers here, between the rank and the brand, so the brand stays at the bottom
    // and showing the rank takes its room from this stretch.
    layout->addStretch(1);

    auto* brand = centred(pageLabel(tr("Calmora"), 14, QFont::Bold, Palette::mutedText(), box));
    setKerning(brand, 2);
    layout->addWidget(brand);
    return box;
}

QAbstractButton* ShareViewController::makeProviderButton(const QString& title, const QString& provider,
                                                         QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    // The provider's key doubles as the object name, which stays the same in every language,
    // unlike the title.
    button->setObjectName(provider);
    button->setAccessibleName(tr("Share on %1").arg(title));
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(pageFont(14, QFont::DemiBold));
    button->setMinimumSize(150, 44);
    setLook(button, Look::outlined);
    // The key is copied into the lambda, since the parameter is a reference that may be gone by
    // the time of a click.
    connect(button, &QAbstractButton::clicked, this, [this, provider] { shareTo(provider); });
    return button;
}

QWidget* ShareViewController::makeActions()
{
    auto* column = new QWidget(this);
    column->setMaximumWidth(360);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pageLabel(tr("Share your streak"), 26, QFont::Bold, Palette::white(), column));
    layout->addSpacing(8);
    layout->addWidget(pageLabel(tr("Show your friends how far you have come."), 14, QFont::Normal,
                                Palette::secondaryText(), column, true));
    layout->addSpacing(24);

    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    // The first text of each pair is marked for translation here and translated by tr in the loop;
    // the second is the key that goes into the share page's query and must stay as it is.
    const std::pair<const char*, const char*> providers[] = {
        {QT_TR_NOOP("Facebook"), "facebook"},   {QT_TR_NOOP("Twitter"), "twitter"},
        {QT_TR_NOOP("Instagram"), "instagram"}, {QT_TR_NOOP("Reddit"), "reddit"},
        {QT_TR_NOOP("Messenger"), "messenger"}, {QT_TR_NOOP("Pinterest"), "pinterest"}};
    int index = 0;
    for (const auto& [title, provider] : providers) {
        // Two columns, filled row by row: index 3, Reddit, goes to row 1, column 1.
        grid->addWidget(makeProviderButton(tr(title), QString::fromLatin1(provider), column), index / 2,
                        index % 2);
        ++index;
    }
    layout->addLayout(grid);
    layout->addSpacing(24);

    auto* more = new QPushButton(tr("More…"), column);
    // showSharingPicker looks the button up by this name to place its menu.
    more->setObjectName(QStringLiteral("moreButton"));
    more->setAccessibleName(tr("More ways to share"));
    more->setCursor(Qt::PointingHandCursor);
    more->setFont(pageFont(14, QFont::DemiBold));
    more->setMinimumHeight(44);
    setLook(more, Look::outlined);
    connect(more, &QPushButton::clicked, this, &ShareViewController::showSharingPicker);
    layout->addWidget(more);
    layout->addSpacing(12);

    auto* save = new GreenButton(tr("Save image"), column);
    save->setObjectName(QStringLiteral("saveButton"));
    save->setAccessibleName(tr("Save the card as an image"));
    connect(save, &QPushButton::clicked, this, &ShareViewController::saveCard);
    layout->addWidget(save);
    return column;
}

// Fills the card in two passes, so the name and the avatar do not wait for the session history.
// The rank needs the streak's figures and is therefore asked for last.
void ShareViewController::viewDidLoad()
{
    // Hidden until showRank has a number, so a card without a rank shows no empty or half-finished
    // sentence.
    rankTextView->hide();
    fillCard();
    const auto user = User::current();
    std::optional<std::string> userId;
    // An empty id counts as no user and leaves userId unset.
    if (user && !user->userId().empty())
        userId = user->userId();
    const platform::TimePoint now = platform::systemClock().now();
    app::runThen(
        this,
        [userId, now]() -> std::optional<StatStreak> {
            // Without a user the history is not opened, and the card keeps its figures blank.
            if (!userId)
                return std::nullopt;
            return SessionHistory(userId, true).currentAndLongestStreak(now).first;
        },
        [this](std::optional<StatStreak> streak) {
            // Stored before fillCard, which reads the figures from this member.
            current = std::move(streak);
            fillCard();
            // Set before the signal, so a slot connected to cardFilled already finds it true.
            m_loaded = true;
            emit cardFilled();
            if (current)
                loadRank();
        });
}

// Called before and after the streak is known, so it must be repeatable: it sets or clears every
// figure from the present state. It leaves the rank's visibility alone.
void ShareViewController::fillCard()
{
    const auto user = User::current();
    if (const auto info = user ? user->userInfo() : std::nullopt; info && info->picture) {
        // Strict base64: a picture that is not valid base64 leaves the avatar as it is.
        if (const auto bytes = platform::base64Decode(*info->picture)) {
            const QImage image = QImage::fromData(QByteArray::fromStdString(*bytes));
            // Valid base64 that holds no readable image empties the avatar, while text that is not
            // base64 never gets here and keeps the earlier picture.
            avatarImageView->setPixmap(image.isNull() ? QPixmap()
                                                      : circularAvatar(image, devicePixelRatioF()));
        }
    }
    nameView->setText(user ? QString::fromStdString(user->displayName()) : QString());
    // With no streak the figures are cleared, not set to 0, so the card makes no claim about the
    // user's focus.
    if (!current) {
        daysTextView->clear();
        hoursTextView->clear();
        distractorsTextView->clear();
        rankTextView->clear();
        return;
    }
    daysTextView->setText(QString::number(current->numDays()) + tr("DAY STREAK!"));
    // The cast makes this a floating-point division: 8100 seconds are 2.25 hours and show as
    // "2.2", where whole numbers would give 2.
    hoursTextView->setText(oneDecimal(static_cast<double>(current->focusSeconds) / 3600.0));
    distractorsTextView->setText(QString::number(current->numDistractorsBlocked));
    applyStandardKerning(hoursTextView);
    applyStandardKerning(distractorsTextView);
}

// Asks the server how the current streak ranks. An answer reveals the rank line; a failure is
// logged and leaves the card complete without it.
void ShareViewController::loadRank()
{
    if (!current)
        return;
    // Copied out here, so the background function does not read current while the page may change
    // it.
    const std::int64_t days = current->numDays();
    const std::int64_t seconds = current->focusSeconds;
    app::runThen(
        this,
        [days, seconds]() -> std::optional<std::int64_t> {
            try {
                return ServerRequest::shared()->fetchStreakRank(days, seconds);
            } catch (const std::exception& error) {
                print(describe(error));
                return std::nullopt;
            }
        },
        [this](std::optional<std::int64_t> rank) {
            if (rank)
                showRank(*rank);
            // Emitted with or without a rank, so a listener learns that the request is over.
            emit rankAnswered();
        });
}

QString ShareViewController::rankText(std::int64_t rank)
{
    // In this format "%%" prints one percent sign: a rank of 12 gives "12%", without digit
    // grouping.
    const QString number = QString::asprintf("%lld%%", static_cast<long long>(rank));
    return QStringLiteral("<p style=\"line-height:118%\">") +
           span(tr("You rank higher than "), 12, 400, Palette::white()) +
           span(number, 14, 500, Palette::yellow()) +
           span(tr(" of Calmora users in Streaks", "Rank third part"), 12, 400, Palette::white()) +
           QStringLiteral("</p>");
}

void ShareViewController::showRank(std::int64_t rank)
{
    rankTextView->show();
    rankTextView->setText(rankText(rank));
}

// Draws the card into a PNG, stores a copy at cardImagePath and returns the bytes. Nothing is
// returned when the image can't be made or encoded, and the callers then stop.
std::optional<std::string> ShareViewController::renderCard()
{
    if (!box)
        return std::nullopt;
    // Applies layout changes still waiting for the event loop, such as a rank line shown a moment
    // ago; without it the widgets could be drawn at their old places.
    if (QLayout* layout = box->layout())
        layout->activate();
    // Always at scale 1: the same image on every screen.
    QImage image(box->size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1);
    // A new QImage is uninitialised, so this clears it and makes the area outside the rounded
    // corners transparent.
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, which the default flags would paint
    // into those corners.
    box->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG"))
        return std::nullopt;
    std::string png = bytes.toStdString();
    std::error_code ignored;
    // A failed write does not stop the caller: uploading, copying and saving work from the
    // returned bytes, and the file serves "Open image".
    platform::writeFileAtomically(cardImagePath(), png, ignored, BtConfig::kPrivateFileMode);
    return png;
}

// Uploads the card, then opens the web page that the reply leads to. The card, the token and the
// base are gathered here first, so the background function needs nothing from the page.
void ShareViewController::shareTo(const QString& provider)
{
    const auto png = renderCard();
    if (!png)
        return;
    const auto client = ServerRequest::shared();
    const std::string base = client->settings().webApiBase;
    std::optional<std::string> token;
    if (const auto user = User::current(); user && user->token())
        token = user->token()->accessToken();
    HttpRequest request;
    try {
        // Throws when the base gives no valid address; that is logged, and nothing is sent.
        request = shareUploadRequest(base, token, newShareBoundary(), *png);
    } catch (const std::exception& error) {
        print(describe(error));
        return;
    }
    // The share page opens even when the person has left this page meanwhile.
    const QPointer<ShareViewController> page(this);
    // Tied to the application object, which outlives this page, so the result is handled even
    // after the page is gone. For that reason the result function reaches the page through the
    // QPointer alone.
    app::runThen(
        QCoreApplication::instance(),
        [client, request, base, provider = provider.toStdString()]() -> ShareOutcome {
            try {
                const ServerRequest::Dictionary reply = client->getJsonResponse(request);
                const auto url = reply.find("url");
                // The type is checked first, because get<std::string> throws on a value that is
                // not a string.
                if (url != reply.end() && url->is_string()) {
                    if (auto address = sharePageAddress(base, provider, url->get<std::string>()))
                        return {std::move(address), false};
                }
                print("The share reply names no page: " + reply.dump());
                // The upload went through, so this is kept apart from a failed exchange: the
                // result function shows a message for it.
                return {std::nullopt, true};
            } catch (const std::exception& error) {
                print(describe(error));
                return {};
            }
        },
        [page](ShareOutcome outcome) {
            // There are three ends: an address is opened, a reply without a usable one brings a
            // message if the page still exists, and a failed exchange has only its log line.
            if (outcome.address)
                pageDialogs().openUrl(QUrl(QString::fromStdString(*outcome.address), QUrl::StrictMode));
            else if (outcome.unusableReply && page)
                if (MainWindowHost* host = mainWindowHost(page))
                    host->showMessage(tr("The share page could not be opened."));
            if (page)
                emit page->shareFinished(outcome.address.has_value());
        });
}

void ShareViewController::showSharingPicker()
{
    const auto png = renderCard();
    if (!png)
        return;
    // Decoded from the PNG just made, so the clipboard gets the same picture that an upload or a
    // saved file would hold.
    const QImage image = QImage::fromData(QByteArray::fromStdString(*png), "PNG");
    if (image.isNull())
        return;
    // Every press makes a new menu. The old one is a child of the page and would otherwise stay
    // until the page is destroyed; deleteLater lets it finish handling its events first.
    if (sharingPicker)
        sharingPicker->deleteLater();
    sharingPicker = new QMenu(this);
    sharingPicker->setAccessibleName(tr("Share the card"));
    QAction* copy = sharingPicker->addAction(tr("Copy image"));
    // The lambda holds its own QImage, which shares the pixels, so the copy does not depend on
    // this function's locals.
    connect(copy, &QAction::triggered, this, [image] { QGuiApplication::clipboard()->setImage(image); });
    QAction* open = sharingPicker->addAction(tr("Open image"));
    const QString path = QString::fromStdString(cardImagePath().string());
    connect(open, &QAction::triggered, this, [path] { pageDialogs().openUrl(QUrl::fromLocalFile(path)); });
    auto* more = findChild<QWidget*>(QStringLiteral("moreButton"));
    // Four pixels below the button's left edge, or at the page's top right corner if the button is
    // not found.
    const QPoint at =
        more ? more->mapToGlobal(QPoint(0, more->height() + 4)) : mapToGlobal(QPoint(width(), 0));
    // popup returns at once, unlike exec, so the menu has to live on the heap beyond this call.
    sharingPicker->popup(at);
}

void ShareViewController::saveCard()
{
    // Drawn before the dialog opens, so the file holds the card as it was at the click, whatever
    // changes while the user picks a name.
    const auto png = renderCard();
    if (!png)
        return;
    const QString suggested =
        QDir(cardFolder()).filePath(QString::fromStdString(savedCardFileName(platform::systemClock().now())));
    // The QPointer turns null if the page is destroyed before the dialog answers; the image is
    // still written then, as the lambda owns its bytes.
    const QPointer<ShareViewController> page(this);
    pageDialogs().saveFile(
        this, tr("Save the card"), suggested, {tr("PNG image (*.png)")},
        [page, png = *png](const QString& chosen) {
            // The completed path is used for the write, the log and the message alike, so they all
            // name the same file.
            const QString path = withImageSuffix(chosen);
            std::error_code error;
            if (platform::writeFileAtomically(std::filesystem::path(path.toStdString()), png, error))
                return;
            print("Failed to save the card to " + path.toStdString() + ": " + error.message());
            // The log line above is written in any case; the message needs a page that still
            // exists and has a host window.
            if (MainWindowHost* host = page ? mainWindowHost(page) : nullptr)
                host->showMessage(
                    tr("The image could not be saved to %1.").arg(QDir::toNativeSeparators(path)));
        });
}

QString ShareViewController::cardFolder()
{
    // A fresh account may have no pictures folder yet: a dialog opened in a folder that is not there
    // writes nothing.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // isDir is false for a path that does not exist as well as for a plain file, and both fall
    // back to the home folder.
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

QString ShareViewController::withImageSuffix(const QString& path)
{
    // "card" becomes "card.png", while "card.PNG" stays. Anything after the last dot counts as a
    // suffix, so "trip.v2" is kept too.
    return QFileInfo(path).suffix().isEmpty() ? path + QStringLiteral(".png") : path;
}

void ShareViewController::closeButtonClicked()
{
    if (MainWindowHost* host = mainWindowHost(this))
        host->showMainPages();
}

} // namespace calmora
