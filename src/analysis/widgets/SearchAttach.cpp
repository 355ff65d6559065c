#include "analysis/widgets/SearchAttach.h"

#include "analysis/core/FrameCheck.h"
#include "analysis/widgets/AnalysisAttach.h"
#include "analysis/widgets/TDlg_FindText.h"
#include "app/THlavni.h"
#include "base/core/Errors.h"
#include "capture/core/CapturePipeline.h"
#include "capture/core/CaptureWindow.h"
#include "capture/widgets/CaptureGrid.h"

// Qt
#include <QAction>
#include <QGuiApplication>
#include <QPainter>
#include <QPushButton>

namespace {

QIcon magnifierIcon()
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(14.5, 14.5), QPointF(21, 21));
    p.setPen(QPen(QColor(0x30, 0x60, 0xB0), 2));
    p.setBrush(QColor(0xD8, 0xE8, 0xFF));
    p.drawEllipse(QPointF(10, 10), 6.5, 6.5);
    return QIcon(pixmap);
}

DecodedFrame::Check checkLabel(FrameCheckResult result)
{
    switch (result) {
    case FrameCheckResult::Ok:
        return DecodedFrame::Check::Ok;
    case FrameCheckResult::Damaged:
        return DecodedFrame::Check::Error;
    case FrameCheckResult::Unknown:
        break;
    }
    return DecodedFrame::Check::Unknown;
}

} // namespace

void AttachSearch(THlavni& w)
{
    auto* dialog = new TDlg_FindText(w);
    QAction* find = w.Menu_Hledat_Hledat;
    dialog->addAction(w.HledejDalsi); // F3 also while the dialog has the focus
    find->setIcon(magnifierIcon());

    QObject::connect(find, &QAction::triggered, dialog, [dialog, find] {
        dialog->setVisible(!dialog->isVisible());
        find->setChecked(dialog->isVisible());
    });
    QObject::connect(dialog, &TDlg_FindText::shownChanged, find, &QAction::setChecked);
    const auto showPage = [&w, dialog](TDlg_FindText::Page page) {
        dialog->selectPage(page);
        if (w.pipeline().Paused()) {
            dialog->show();
            dialog->raise();
        }
    };
    QObject::connect(w.Menu_Hledat_Text, &QAction::triggered, dialog,
                     [showPage] { showPage(TDlg_FindText::TextPage); });
    QObject::connect(w.Menu_Hledat_AddrPair, &QAction::triggered, dialog,
                     [showPage] { showPage(TDlg_FindText::AddrPairPage); });
    QObject::connect(w.HledejDalsi, &QAction::triggered, dialog, [&w, dialog] {
        if (!w.pipeline().Paused() || !dialog->Butt_HledejDalsi->isEnabled())
            return;
        dialog->show();
        dialog->search(true);
    });
    const auto paused = [&w, dialog](bool on) {
        for (QAction* a :
             {w.Menu_Hledat_Hledat, w.Menu_Hledat_Text, w.Menu_Hledat_AddrPair, w.HledejDalsi})
            a->setEnabled(on);
        if (!on)
            dialog->hide();
    };
    QObject::connect(&w, &THlavni::pausedChanged, dialog, paused);
    paused(w.pipeline().Paused());

    QObject::connect(w.GridHEX, &QAbstractItemView::pressed, dialog,
                     [dialog](const QModelIndex& index) {
                         if (QGuiApplication::mouseButtons() & Qt::LeftButton)
                             dialog->hexViewClicked(index.row(), index.column());
                     });

    if (AnalysisModule* analysis = AnalysisModule::of(w)) {
        analysis->DecodeAtCursor = [&w, dialog](int viewRow,
                                                int column) -> std::optional<DecodedFrame> {
            CaptureWindow& window = w.captureWindow();
            const auto frame =
                Analysis::DecodeAtCursor(dialog->protocols(), window.row(viewRow), column);
            if (!frame)
                return std::nullopt;
            DecodedFrame decoded{frame->protocol->name, frame->sender, frame->receiver,
                                 frame->protocol->ExtendedInfo, DecodedFrame::Check::Unknown};
            if (decoded.extendedInfo) {
                try {
                    decoded.check = checkLabel(Analysis::CheckFrame(
                        *frame->protocol, window.store(), window.TopRow() + viewRow, column));
                } catch (const IoError&) {
                    // An unreadable row leaves the check unknown.
                }
            }
            return decoded;
        };
    }
}
