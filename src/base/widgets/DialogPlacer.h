#pragma once

// Qt
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
// std
#include <functional>
#include <optional>

class QWidget;

// Shows a non-modal dialog where it covers nothing the user looks at: the first time beside its
// window (Placement::Beside, clear of the places `avoid` names), afterwards where it was when
// it was last hidden, however it got there.
class DialogPlacer : public QObject
{
    Q_OBJECT
public:
    // avoid gives the places on screen (global coordinates) the dialog must not cover.
    DialogPlacer(QWidget& dialog, const QWidget& window, std::function<QList<QRect>()> avoid);

    // Shows the dialog at its place (or leaves it where it is when shown).
    void show();
    // A shown dialog that covers one of the places moves beside the window again.
    void keepClear();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] QPoint placeBeside(const QSize& size) const;

    QWidget& m_dialog;
    const QWidget& m_window;
    std::function<QList<QRect>()> m_avoid;
    std::optional<QPoint> m_left; // where the dialog was when last hidden
};
