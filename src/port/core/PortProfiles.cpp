/*
 * Keeps the named port profiles of one settings file, the chosen name and the values being edited.
 * edit changes the values in memory only, save writes them under the chosen name, and choose reads
 * them back from the file, dropping unsaved edits. m_names holds the sorted list and m_byUpperName
 * finds a name regardless of case; a name must enter and leave both together.
 */
#include "port/core/PortProfiles.h"

#include "base/core/Conversions.h"
#include "base/core/Dialogs.h"
#include "base/core/Errors.h"

// std
#include <algorithm>

namespace {

const QString kNewProfile = QStringLiteral("Nový");
const QString kUserProfile = QStringLiteral("_Uživatelská");
const QString kStrings = QStringLiteral("Strings");
const QString kLastProfile = QStringLiteral("LastProfil");

// Compares by character codes without the rules of a language, so a name starting with "Č" comes
// after one starting with "Z".
void sortNames(QStringList& names)
{
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
}

} // namespace

PortProfiles::PortProfiles(const QString& file, IniFile& settings, QObject* parent)
    : QObject(parent), m_file(file), m_settings(settings)
{}

// Loads the list and picks a profile: the one asked for, else the last one used, else the first by
// name, else a new one saved with the default values. The defaults are set before the choice,
// because the new profile is written from them.
void PortProfiles::StartUp(const QStringList& systemPorts, const QString& profile)
{
    m_file.reload();
    m_ports = Comm::PortList(systemPorts, m_settings);
    m_values = Comm::DefaultSettings(m_ports);
    m_names.clear();
    m_byUpperName.clear();
    for (const QString& section : m_file.sections()) {
        // Of sections that differ only in case, the first one is kept.
        if (!section.isEmpty() && findName(section).isEmpty())
            addName(section);
    }
    sortNames(m_names);

    QString last = findName(profile);
    if (last.isEmpty())
        last = findName(
            m_settings.readString(kStrings, kLastProfile, QStringLiteral("!!$$!!CHYBA!!$$!!")));
    if (!last.isEmpty()) {
        choose(last);
    } else if (!m_names.isEmpty()) {
        choose(m_names.first());
    } else {
        addAndChoose(kNewProfile);
        save();
    }
    Q_EMIT valuesChanged();
}

void PortProfiles::edit(const CommSettings& values)
{
    if (values == m_values)
        return;
    m_values = values;
    m_modified = true;
    Q_EMIT valuesChanged();
}

// Leaves m_modified as it is, so these values alone do not make commitEdits save anything.
void PortProfiles::overrideValues(const QString& port, const QString& baudRate)
{
    if (!port.isEmpty())
        m_values.line.port = port;
    if (!baudRate.isEmpty())
        m_values.line.baudRate = baudRate;
    Q_EMIT valuesChanged();
}

void PortProfiles::choose(const QString& name)
{
    const QString found = findName(name);
    if (found.isEmpty())
        return;
    // Takes the spelling from the list, not the caller's; remove looks the name up by exact match.
    m_chosen = found;
    m_settings.writeString(kStrings, kLastProfile, m_chosen);
    m_values = Comm::ReadProfile(m_file, m_chosen, m_ports, m_values);
    m_modified = false;
    Q_EMIT listChanged();
    Q_EMIT valuesChanged();
}

// On a failed write m_modified stays set, so the edits still count as unsaved.
void PortProfiles::save()
{
    if (!Comm::WriteProfile(m_file, m_chosen, m_values)) {
        throw IoError(QStringLiteral("Předvolbu \"%1\" nelze uložit do souboru %2.")
                          .arg(m_chosen, m_file.path()));
    }
    m_modified = false;
    Q_EMIT valuesChanged();
}

void PortProfiles::saveAs()
{
    QString name;
    if (!InputDialog(QStringLiteral("Uložit tuto předvolbu jako ..."),
                     QStringLiteral("Zadejte název nové předvolby:"), name))
        return;
    name = name.trimmed();
    if (name.isEmpty()) {
        MessageDialog(QStringLiteral("Název předvolby nesmí být prázdný !"), MsgKind::Error, mbOk);
        return;
    }
    if (!findName(name).isEmpty()) {
        MessageDialog(QStringLiteral("Zadaný název již existuje !"), MsgKind::Error, mbOk);
        return;
    }
    addAndChoose(name);
    save();
}

void PortProfiles::remove()
{
    if (m_chosen.isEmpty())
        return;
    const QString question =
        QStringLiteral("Opravdu si přejete předvolbu: \"%1\" smazat?").arg(m_chosen);
    if (MessageDialog(question, MsgKind::Confirmation, mbYes | mbNo) != mbYes)
        return;
    // The file comes first: when it cannot be written, the exception leaves the list and the
    // choice unchanged.
    if (!m_file.eraseSection(m_chosen))
        throw IoError(QStringLiteral("Soubor %1 nelze uložit.").arg(m_file.path()));
    const qsizetype index = m_names.indexOf(m_chosen);
    m_names.removeAt(index);
    m_byUpperName.remove(Conv::CzechUpperCase(m_chosen));
    if (m_names.isEmpty()) {
        // The last profile is replaced by a new one that takes over the values in memory.
        addAndChoose(kNewProfile);
        save();
    } else {
        // The next name moves into the gap; after the last one, the one before it is taken. With
        // three names, removing index 2 gives min(2, 1) = 1.
        m_chosen = m_names.at(std::min(index, m_names.size() - 1));
    }
    choose(m_chosen);
}

void PortProfiles::cancel()
{
    choose(m_chosen);
}

// Stores unsaved edits under one common user profile, overwriting its earlier values, so the
// profile they started from keeps its own. choose is not used here, because it would read the file
// and lose the edits before save.
void PortProfiles::commitEdits()
{
    if (!m_modified)
        return;
    const QString existing = findName(kUserProfile);
    if (existing.isEmpty())
        addAndChoose(kUserProfile);
    else
        m_chosen = existing;
    save();
    Q_EMIT listChanged();
}

// Changes only the list and the choice; m_values stay, so a save that follows writes the current
// values under the new name. The name must not be in the list yet.
void PortProfiles::addAndChoose(const QString& name)
{
    addName(name);
    sortNames(m_names);
    m_chosen = name;
    Q_EMIT listChanged();
}

QString PortProfiles::findName(const QString& name) const
{
    return m_byUpperName.value(Conv::CzechUpperCase(name));
}

void PortProfiles::addName(const QString& name)
{
    m_names.append(name);
    m_byUpperName.insert(Conv::CzechUpperCase(name), name);
}
