/*
 * Steps through the onboarding pages in one set of widgets, whose contents are swapped instead of
 * building a widget per page. Both arrow handlers and the initial load go through showPage, which
 * clamps the index, updates buttons, picture, texts and dots, and records the index for the next
 * step. The layout reserves room for hidden or shorter parts so that it holds still between pages.
 * Leaving by the start button stores the launched mark and then chooses the destination by whether
 * a user token exists.
 */
#include "screens/account/TutorialViewController.h"

#include "app/controls/GreenButton.h"
#include "app/style/AppStyle.h"
#include "app/style/Palette.h"
#include "app/style/TextStyle.h"
#include "app/style/ViewLayer.h"
#include "records/User.h"
#include "screens/account/AccountNavigation.h"
#include "screens/account/AccountPageLook.h"
#include "screens/account/TutorialPages.h"
#include "screens/common/MainWindowHost.h"
#include "screens/common/UserDefaults.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace calmora {

namespace {

// Used both for the fixed size of the picture label and for the size requested for each image, so
// the two must change together.
constexpr QSize kPictureSize(480, 300);
constexpr int kArrowSide = 48;

// The caller passes a fixed identifier for the object name and a translated name, which serves as
// both accessible name and tooltip because the button shows an icon without text.
QPushButton* makeArrowButton(const QString& identifier, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(identifier);
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(kArrowSide, kArrowSide);
    button->setIconSize(QSize(24, 24));
    setLook(button, Look::frameless);
    // Hidden arrows keep their place, so the row does not move from page to page.
    QSizePolicy policy = button->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    button->setSizePolicy(policy);
    return button;
}

// A rounded fill behind a widget, drawn smooth (no clipping mask).
void setRoundedBackground(QWidget* widget, const QColor& colour, double radius)
{
    setBackgroundColor(widget, colour, radius);
    ViewLayer::of(widget)->setMasksToBounds(false);
}

} // namespace

// Where the person is among the pages: one dot per page, the current one long and green.
class TutorialDots : public QWidget {
public:
    explicit TutorialDots(int count, QWidget* parent) : QWidget(parent), m_count(count)
    {
        // Room for every dot at 8, the gaps of 8 between them, and 16 more for the current dot,
        // which is 24 long. Three dots need 24 + 16 + 16 = 56.
        setFixedSize(count * 8 + (count - 1) * 8 + 16, 8);
    }
    // Stores the index and schedules a repaint. The range isn't checked here; showPage passes an
    // index it has already clamped.
    void setCurrent(int index)
    {
        m_current = index;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        double x = 0;
        // The x position is carried along because the long dot shifts those after it. With three
        // dots and the middle one current, they start at 0, 16 and 48, and the last ends at 56,
        // the fixed width of the widget.
        for (int i = 0; i < m_count; ++i) {
            const double width = i == m_current ? 24 : 8;
            painter.setBrush(i == m_current ? Palette::green() : Palette::secondaryText());
            painter.drawRoundedRect(QRectF(x, 0, width, 8), 4, 4);
            x += width + 8;
        }
    }

private:
    int m_count;
    int m_current = 0;
};

TutorialViewController::TutorialViewController(QWidget* parent) : NSNavigationController(parent)
{
    QVBoxLayout* column = centredColumn(this, 620);
    imageView = new QLabel(this);
    imageView->setFixedSize(kPictureSize);
    imageView->setAlignment(Qt::AlignCenter);
    column->addWidget(imageView, 0, Qt::AlignHCenter);
    column->addSpacing(32);

    titleView = makeTitle(QString(), this);
    titleView->setAlignment(Qt::AlignHCenter);
    column->addWidget(titleView);
    column->addSpacing(12);
    subtitleView = makeSubtitle(QString(), this);
    subtitleView->setAlignment(Qt::AlignHCenter);
    // The font is changed on a copy and set back, since font() gives read-only access. This must
    // come before the minimum height below, which is measured from the label's font metrics.
    QFont subtitleFont = subtitleView->font();
    subtitleFont.setPixelSize(16);
    subtitleView->setFont(subtitleFont);
    // Room for two lines, so the controls below stay put from page to page.
    subtitleView->setMinimumHeight(2 * subtitleView->fontMetrics().lineSpacing() + 4);
    // setAlignment replaces the earlier flags, so horizontal centring is named again alongside the
    // top alignment. A one-line subtitle then sits at the top of its two-line space.
    subtitleView->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(subtitleView);
    column->addSpacing(24);

    // The number of dots comes from the page table, so it matches the range showPage clamps to.
    m_dots = new TutorialDots(static_cast<int>(tutorialPageContents().size()), this);
    column->addWidget(m_dots, 0, Qt::AlignHCenter);
    column->addSpacing(28);

    auto* controls = new QHBoxLayout;
    prevButton = makeArrowButton(QStringLiteral("TutorialBack"), tr("Back"), this);
    prevButton->setIcon(accountImage(QStringLiteral("arrow-left"), QSize(24, 24), this));
    nextButton = makeArrowButton(QStringLiteral("TutorialNext"), tr("Next"), this);
    nextButton->setIcon(accountImage(QStringLiteral("arrow-right"), QSize(24, 24), this));
    startButton = new GreenButton(tr("Get Started"), this);
    startButton->setObjectName(QStringLiteral("GetStarted"));
    startButton->setMinimumWidth(200);
    // The start button is hidden on pages before the last, and keeping its space holds the row's
    // height and spacing steady when it appears.
    QSizePolicy startPolicy = startButton->sizePolicy();
    startPolicy.setRetainSizeWhenHidden(true);
    startButton->setSizePolicy(startPolicy);
    controls->addWidget(prevButton);
    controls->addStretch(1);
    controls->addWidget(startButton);
    controls->addStretch(1);
    controls->addWidget(nextButton);
    column->addLayout(controls);

    connect(prevButton, &QPushButton::clicked, this, &TutorialViewController::prevButtonClicked);
    connect(nextButton, &QPushButton::clicked, this, &TutorialViewController::nextButtonClicked);
    connect(startButton, &QPushButton::clicked, this, &TutorialViewController::startButtonClicked);
}

// Colours and icons are set first, then showPage(0) fills the picture and text labels, which the
// constructor left empty.
void TutorialViewController::viewDidLoad()
{
    setRoundedBackground(prevButton, Palette::cardBackground(), 12);
    setRoundedBackground(nextButton, Palette::cardBackground(), 12);
    // The forward arrow is drawn in the green of the next step.
    nextButton->setIcon(accountImage(QStringLiteral("arrow-right"), QSize(24, 24), this, Palette::green()));
    setTitleColor(startButton, Palette::white());
    showPage(0);
}

// Callers may pass an index out of range: with three pages, showPage(7) is clamped to 2, hides the
// next arrow and shows the start button. The clamped value, not the request, is what gets stored.
void TutorialViewController::showPage(int index)
{
    const auto& pages = tutorialPageContents();
    const int count = static_cast<int>(pages.size());
    index = clampTutorialIndex(index, count);
    const TutorialButtons buttons = tutorialButtonsFor(index, count);
    prevButton->setVisible(buttons.previous);
    nextButton->setVisible(buttons.next);
    startButton->setVisible(buttons.start);

    const TutorialPageContent& page = pages[static_cast<std::size_t>(index)];
    imageView->setPixmap(accountImage(QString::fromLatin1(page.image), kPictureSize, this));
    // The context string must match the one used with QT_TRANSLATE_NOOP in the page table. With a
    // different one the lookup finds no translation and the source text appears.
    titleView->setText(QCoreApplication::translate("calmora::TutorialViewController", page.title));
    subtitleView->setText(QCoreApplication::translate("calmora::TutorialViewController", page.subtitle));
    if (m_dots)
        m_dots->setCurrent(index);
    m_currentIndex = index;
}

void TutorialViewController::prevButtonClicked()
{
    // The check makes a call on the first page do nothing, instead of redrawing page 0 through the
    // clamp.
    if (m_currentIndex > 0)
        showPage(m_currentIndex - 1);
}

void TutorialViewController::nextButtonClicked()
{
    // The size is cast to int before subtracting, which keeps the comparison signed. For three
    // pages the limit is 2, so indexes 0 and 1 advance and 2 stays.
    if (m_currentIndex < static_cast<int>(tutorialPageContents().size()) - 1)
        showPage(m_currentIndex + 1);
}

void TutorialViewController::startButtonClicked()
{
    // Stored before the branches below, so the mark is set whichever page opens next.
    UserDefaults::setValue(UserDefaults::kLaunched, QStringLiteral("true"));
    // Someone signed in already (the helper signs in an account of its own) goes on as a sign-in does.
    if (!User::current()->token())
        replaceAllPages(this, QStringLiteral("Signup"));
    else if (auto* host = mainWindowHost(this))
        host->showMainPages();
    else
        replaceAllPages(this, QStringLiteral("Home"));
}

} // namespace calmora
