#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace calmora {

class NSClickableBox;

// The strip above the pages: the language indicator (a clickable box with the flag and the code) and the
// account controls (the round avatar and the arrow beside it, both asking for the account menu).
class TopBar : public QWidget {
    Q_OBJECT
public:
    explicit TopBar(QWidget* parent = nullptr);

    NSClickableBox* languageBox() const { return m_languageBox; }
    QLabel* languageCountryFlagView() const { return m_flag; }
    QLabel* languageCodeView() const { return m_code; }
    QPushButton* avatarButton() const { return m_avatar; }
    QToolButton* downArrowButton() const { return m_arrow; }

    // The empty part of the strip before the language box, its middle level with the controls' middle:
    // the main window's messages rest in it, clear of every control, and grow below it when long.
    QWidget* messageArea() const { return m_messageArea; }

    void setAccountButtonsVisible(bool visible);
    // Shows the picture on the avatar button, drawn into a circle with antialiased edges.
    void setAvatar(const QPixmap& picture);

signals:
    // The avatar or the arrow was clicked.
    void accountMenuRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeMessageArea();

    QWidget* m_messageArea;
    NSClickableBox* m_languageBox;
    QLabel* m_flag;
    QLabel* m_code;
    QPushButton* m_avatar;
    QToolButton* m_arrow;
};

} // namespace calmora
