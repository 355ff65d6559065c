#pragma once

#include "analysis/core/CursorInspector.h"

// Qt
#include <QWidget>

class QLabel;

// The cursor inspector shown in Panel_Pozastaveno while paused: the byte under the cursor in
// four notations, its positions and the frame recognised there.
class PausedPanel : public QWidget
{
    Q_OBJECT
public:
    explicit PausedPanel(QWidget* parent = nullptr);

    void show(const InspectorValues& values);

    QLabel* AddrPair_ProtocolTxt;
    QLabel* AddrPair_SndrTxt;
    QLabel* AddrPair_RcvrTxt;
    QLabel* AddrPair_CRC;
    QLabel* AddrPair_Obsah; // the decoded content, cut to the label with "…" (whole as tooltip)
    QLabel* HVB_HEX;
    QLabel* HVB_DEC;
    QLabel* HVB_BIN;
    QLabel* HVB_ASC;
    QLabel* LAB_KurzorJeNaBytuOdZacRad;
    QLabel* LAB_KurzorJeNaBytuOdZacBlok;
    QLabel* LAB_Offset;

Q_SIGNALS:
    // A click on LAB_Offset.
    void offsetClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showFrame(const std::optional<DecodedFrame>& frame);
    void showContent();

    QString m_content;
};
