#pragma once

#include "scripting/core/AutoReply.h"

// Qt
#include <QDialog>

class QTableWidget;

// "Automatické odpovědi": the rows of one profile in a table, edited in place. Not modal.
class TDlg_AutoReply : public QDialog
{
    Q_OBJECT
public:
    explicit TDlg_AutoReply(QWidget* parent = nullptr);

    // Shows the profile's rows.
    void setRows(const QString& profile, const QList<AutoReplyRow>& rows);
    [[nodiscard]] QList<AutoReplyRow> rows() const;

    QTableWidget* Table;

Q_SIGNALS:
    // "Uložit" with every row usable.
    void saveRequested(const QList<AutoReplyRow>& rows);

private:
    void addRow(const AutoReplyRow& row);
    void moveRow(int by);
    void save();
};
