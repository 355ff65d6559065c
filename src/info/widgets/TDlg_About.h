#pragma once

#include "info/core/AboutValues.h"

// Qt
#include <QDialog>

class QLabel;
class QPushButton;
class TFrm_Licence;

// "O programu ...": the program's identity, links to the maker's web and e-mail and the
// licence agreement. Filled when it is created.
class TDlg_About : public QDialog
{
    Q_OBJECT
public:
    explicit TDlg_About(QWidget* parent = nullptr);

    void LAB_WEBClick();
    void LAB_EmailClick();
    void LAB_LicenceClick();

    QLabel* LAB_Produkt;
    QLabel* LAB_Popis;
    QLabel* LAB_Verze;
    QLabel* LAB_Zverejneni;
    QLabel* LAB_Sestaveni;
    QLabel* LAB_Datum;
    QLabel* LAB_Firma;
    QLabel* LAB_Autor;
    QLabel* LAB_Adresa;
    QLabel* LAB_Telefon;
    QLabel* LAB_WEB;
    QLabel* LAB_Email;
    QLabel* LAB_Licence;
    QPushButton* Butt_OK;
    TFrm_Licence* Frm_Licence;

private:
    Info::AboutValues m_values;
};
