#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>

namespace calmora {

// What a website row of the blocklist editor stands for.
enum class WebsiteButtonType { none, custom, category, website };

// A check-style row: an image at the left ("block" when on, "radio_button_unchecked" when off, chosen
// when configure runs) and a white title 12 pixels after it. Each click flips the state. The row itself
// draws nothing.
class WebsiteButton : public QAbstractButton {
    Q_OBJECT
public:
    // As made by a layout: no type, index -1, configured once with an empty title.
    explicit WebsiteButton(QWidget* parent = nullptr);
    // As the websites tab makes it: 80 x 24, not yet configured; the creator sets the state, then
    // calls configure.
    WebsiteButton(WebsiteButtonType type, int index, QWidget* parent = nullptr);

    WebsiteButtonType websiteButtonType() const { return m_type; }
    void setWebsiteButtonType(WebsiteButtonType type) { m_type = type; }
    int index() const { return m_index; }
    void setIndex(int index) { m_index = index; }
    QLabel* nImageView() const { return m_imageView; }
    QLabel* nTitleView() const { return m_titleView; }

    // Builds the row's image and title. Each call adds a new image and title; earlier ones stay.
    void configure(const QString& title);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeViews();

    WebsiteButtonType m_type = WebsiteButtonType::none;
    int m_index = -1;
    QPointer<QLabel> m_imageView;
    QPointer<QLabel> m_titleView;
};

} // namespace calmora
