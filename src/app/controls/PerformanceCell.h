#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace calmora {

// One adjustable value of a layout, in logical pixels (a width, an offset): whoever lays out the widgets
// it belongs to follows constantChanged.
class LayoutConstraint : public QObject {
    Q_OBJECT
public:
    explicit LayoutConstraint(double constant = 0, QObject* parent = nullptr)
        : QObject(parent), m_constant(constant)
    {
    }

    double constant() const { return m_constant; }
    void setConstant(double constant);

signals:
    void constantChanged(double constant);

private:
    double m_constant;
};

// A row of the daily performance table. The row's layout hands it the width of the day's bar and the
// vertical offset of the days text; the page adjusts both.
class PerformanceCell : public QWidget {
    Q_OBJECT
public:
    explicit PerformanceCell(QWidget* parent = nullptr);

    LayoutConstraint* daysTextCenterYConstraint() const { return m_daysTextCenterYConstraint; }
    void setDaysTextCenterYConstraint(LayoutConstraint* constraint)
    {
        m_daysTextCenterYConstraint = constraint;
    }
    LayoutConstraint* barWidthConstraint() const { return m_barWidthConstraint; }
    void setBarWidthConstraint(LayoutConstraint* constraint) { m_barWidthConstraint = constraint; }

private:
    QPointer<LayoutConstraint> m_daysTextCenterYConstraint;
    QPointer<LayoutConstraint> m_barWidthConstraint;
};

} // namespace calmora
