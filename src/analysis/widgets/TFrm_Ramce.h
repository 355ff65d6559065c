#pragma once

#include "analysis/core/FrameTableModel.h"

// Qt
#include <QWidget>

class CaptureStore;
class FileDialogs;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;

// "Rámce": every frame of the paused capture that AddrPair.def describes, with its time,
// direction, position, length, protocol, stations, check, reply time and decoded content.
// Not modal. The list is made in steps between paints, with its progress shown; a click on a
// frame asks for the cursor on its first byte (frameChosen).
class TFrm_Ramce : public QWidget
{
    Q_OBJECT
public:
    // table: the protocol definitions, store: the capture store, dialogs: the file dialog of
    // "Uložit CSV"; all outlive the window.
    TFrm_Ramce(QWidget* parent, const ProtocolTable& table, const CaptureStore& store,
               FileDialogs* dialogs);

    // Shows the window and lists the capture anew when it changed since the last listing.
    void showList();
    [[nodiscard]] FrameTableModel& model() { return *m_model; }

    QComboBox* Ramce_Protokol;
    QComboBox* Ramce_Stanice;
    QComboBox* Ramce_Kontrola;
    QTableView* Ramce_Seznam;
    QLabel* Ramce_Pocet;
    QProgressBar* Ramce_Prubeh;
    QPushButton* Butt_UlozitCSV;
    QPushButton* Butt_Zavrit;

Q_SIGNALS:
    // The cursor belongs on (stored row, view column 2..41), the first byte of a chosen frame.
    void frameChosen(qint64 row, int column);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void step();
    void protocolChosen();
    void filterChanged();
    void showCounts();
    void saveCsv();

    const ProtocolTable& m_table;
    const CaptureStore& m_store;
    FileDialogs* m_dialogs;
    FrameTableModel* m_model;
    QTimer* m_steps;
    bool m_listed = false; // a listing has begun
};
