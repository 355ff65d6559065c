#pragma once

// Qt
#include <QDialog>

class QCheckBox;
class QPushButton;
class QTextBrowser;

// The list of news and fixes, SerScope.rtf beside the program, loaded when the dialog is
// created; a missing file is reported through the error report and leaves the view empty.
class TDlg_Changes : public QDialog
{
    Q_OBJECT
public:
    explicit TDlg_Changes(QWidget* parent = nullptr);

    // Writes the check box's state to ShowChangesDlgAfterUpdate at once.
    void CB_ZobrazovatNovinkyClick();

    QTextBrowser* RE_Novinky;
    QCheckBox* CB_ZobrazovatNovinky;
    QPushButton* Butt_OK;

private:
    void loadNews();
};
