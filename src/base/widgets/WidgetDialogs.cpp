/*
 * Builds the message and input dialogs in code on the stack, runs them modally and turns the
 * outcome into a return value. Both attach to the active window, take their button captions from
 * ButtonCaption and are centred on the primary screen before exec blocks. Cancelling shows as the
 * Esc answer in message and as false in input.
 */
#include "base/widgets/WidgetDialogs.h"

// Qt
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace {

void centreOnScreen(QDialog& dialog)
{
    // Size first: the position is computed from the dialog's width and height, which depend on the
    // filled layout, so callers call this just before exec.
    dialog.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        dialog.move(area.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
    }
}

QStyle::StandardPixmap kindIcon(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Warning:
        return QStyle::SP_MessageBoxWarning;
    case MsgKind::Error:
        return QStyle::SP_MessageBoxCritical;
    case MsgKind::Information:
        return QStyle::SP_MessageBoxInformation;
    case MsgKind::Confirmation:
        return QStyle::SP_MessageBoxQuestion;
    case MsgKind::Custom:
        break;
    }
    return QStyle::SP_CustomBase;
}

} // namespace

MsgButton WidgetDialogs::message(const QString& text, MsgKind kind, MsgButtons buttons,
                                 const QString& caption)
{
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("MessageDialog"));
    dialog.setWindowTitle(caption);
    dialog.setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint);
    dialog.setModal(true);

    auto* body = new QHBoxLayout;
    if (kind != MsgKind::Custom) {
        auto* icon = new QLabel;
        const int size = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
        icon->setPixmap(dialog.style()->standardIcon(kindIcon(kind)).pixmap(size, size));
        icon->setAlignment(Qt::AlignTop);
        body->addWidget(icon);
    }
    auto* label = new QLabel(MessageText(text));
    label->setObjectName(QStringLiteral("MessageText"));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const int half = screen->availableGeometry().width() / 2;
        label->setMaximumWidth(half);
        // A wrapping label could otherwise settle for a narrow width. With half = 960, a text 300
        // pixels wide gets a minimum of 308, and one of 2000 gets 960 and wraps.
        label->setMinimumWidth(std::min(half, label->fontMetrics().horizontalAdvance(text) + 8));
    }
    body->addWidget(label, 1);

    auto* row = new QHBoxLayout;
    row->addStretch();
    const MsgButton escape = EscapeButton(buttons);
    MsgButton answer = escape;
    bool first = true;
    // Each button is one bit, walked from mbYes up to mbHelp, so the buttons appear in bit order
    // whatever the caller combined.
    for (int b = mbYes; b <= mbHelp; b <<= 1) {
        if (!(buttons & b))
            continue;
        auto* button = new QPushButton(ButtonCaption(MsgButton(b)));
        button->setObjectName(QStringLiteral("Button_%1").arg(b));
        if (first)
            button->setDefault(true);
        first = false;
        // answer and dialog are captured by reference, which holds because exec returns before
        // they go out of scope; b is copied since it changes with each pass.
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &answer, b] {
            answer = MsgButton(b);
            dialog.accept();
        });
        row->addWidget(button);
    }
    row->addStretch();

    // The dialog takes ownership of the nested layouts' widgets and deletes them when it leaves
    // scope.
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(body);
    layout->addLayout(row);
    centreOnScreen(dialog);
    // Esc and closing the window give the Esc answer.
    if (dialog.exec() != QDialog::Accepted)
        return escape;
    return answer;
}

bool WidgetDialogs::input(const QString& caption, const QString& prompt, QString& value)
{
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("InputDialog"));
    dialog.setWindowTitle(caption);
    dialog.setModal(true);
    auto* label = new QLabel(prompt);
    auto* edit = new QLineEdit(value);
    // Text beyond 255 characters is cut here, and since cutting drops a selection, selectAll comes
    // after.
    edit->setMaxLength(255);
    edit->selectAll();
    auto* ok = new QPushButton(ButtonCaption(mbOk));
    auto* cancel = new QPushButton(ButtonCaption(mbCancel));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addLayout(buttons);
    dialog.resize(360, dialog.sizeHint().height());
    centreOnScreen(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Written only after OK, so a cancelled dialog leaves the caller's text as it was.
    value = edit->text();
    return true;
}
