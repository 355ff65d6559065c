#pragma once

#include "base/core/IniFile.h"
#include "port/core/CommSettings.h"

// Qt
#include <QHash>
#include <QObject>
#include <QStringList>

// The communication settings dialog's state: the values of its controls, the named profiles
// of PortProfiles.INI with the chosen one, and the modified flag ("Uložit" enabled). Names
// are asked and deletions confirmed through the program's dialogs.
class PortProfiles : public QObject
{
    Q_OBJECT
public:
    // file is the path of PortProfiles.INI; settings holds Strings/LastProfil and AddPorts.
    PortProfiles(const QString& file, IniFile& settings, QObject* parent = nullptr);

    // Fills the port list and the profile list and chooses the profile named (when there is
    // one of that name), the last profile, the first one, or creates "Nový" with the defaults.
    void StartUp(const QStringList& systemPorts, const QString& profile = QString());

    [[nodiscard]] const QStringList& ports() const { return m_ports; }
    // Sorted without regard to letter case.
    [[nodiscard]] const QStringList& names() const { return m_names; }
    [[nodiscard]] const QString& chosen() const { return m_chosen; }
    [[nodiscard]] const CommSettings& values() const { return m_values; }
    [[nodiscard]] bool modified() const { return m_modified; }

    // The user changed a control.
    void edit(const CommSettings& values);
    // The port and baud rate of this run (the command line), where not empty: no edit, so
    // nothing of them is saved unless the user edits the values.
    void overrideValues(const QString& port, const QString& baudRate);
    // CPSET_PredvolbyChange: records the name as LastProfil and loads it into the controls.
    void choose(const QString& name);
    void save();   // "Uložit"
    void saveAs(); // "Uložit jako"
    void remove(); // "Smazat"
    void cancel(); // "Storno": the chosen profile is loaded again
    // First step of "OK": unsaved edits go to "_Uživatelská", which becomes the chosen one.
    void commitEdits();

Q_SIGNALS:
    void valuesChanged();
    void listChanged();

private:
    void addAndChoose(const QString& name);
    [[nodiscard]] QString findName(const QString& name) const;
    void addName(const QString& name);

    IniFile m_file;
    IniFile& m_settings;
    QStringList m_ports;
    QStringList m_names;
    QHash<QString, QString> m_byUpperName; // the names by CzechUpperCase
    QString m_chosen;
    CommSettings m_values;
    bool m_modified = false;
};
