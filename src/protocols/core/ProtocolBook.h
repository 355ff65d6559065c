#pragma once

#include "protocols/core/FrameBuilder.h"
#include "protocols/core/ProtocolPage.h"

// Qt
#include <QList>
#include <QObject>
#include <QStringList>
// std
#include <array>

// The state of the protocol window's eight pages: their field lists, Auto Inc boxes, bindings
// and the result of the last build. Lives for the whole run; nothing of it is stored except
// what the builders and the window write through the protocol files.
class ProtocolBook : public QObject
{
    Q_OBJECT
public:
    static constexpr int NoTarget = -1;

    explicit ProtocolBook(QObject* parent = nullptr);

    [[nodiscard]] const QList<Proto::FrameField>& fields(int page) const;
    // A change applied by the user (the caller stores it and runs the builder).
    void setField(int page, int field, const QString& hex, const QString& templateTag);

    [[nodiscard]] bool autoInc(int page) const { return m_pages.at(size_t(page)).autoInc; }
    void setAutoInc(int page, bool on) { m_pages.at(size_t(page)).autoInc = on; }

    [[nodiscard]] int target(int page) const { return m_pages.at(size_t(page)).target; }
    // False (nothing changes) for a target that is the page itself or leads back to it.
    [[nodiscard]] bool targetAllowed(int page, int target) const;
    bool setTarget(int page, int target);
    // The page, its target, that page's target and so on to the first page without one.
    [[nodiscard]] QList<int> chain(int page) const;
    // The bindings as tree lines: each page's caption, then its chain one tab deeper per step.
    [[nodiscard]] QStringList bindingTree() const;

    // The result of the last build: the outermost frame of the chain that build started.
    [[nodiscard]] const Proto::BuildResult& result() const { return m_result; }

    // The builder <page>Zmena: stored contents loaded at the first run, the frame rebuilt and
    // pushed down the binding.
    void Zmena(int page);
    // Auto Inc after a send: the counter advanced, the page rebuilt, the counter stored. Throws
    // ConvertError for an unreadable counter and IoError when storing fails.
    void AdvanceCounter(int page);
    // AdvanceCounter for the page and every page down its chain; an error ends the walk.
    void advanceChain(int page);

Q_SIGNALS:
    void fieldsChanged(int page);
    void targetChanged(int page);
    void resultChanged();
    // A page's builder has finished (after the builds down its chain).
    void built(int page);

private:
    struct PageState
    {
        QList<Proto::FrameField> fields;
        bool loaded = false;
        bool autoInc = true;
        int target = NoTarget;
    };
    std::array<PageState, Proto::PageCount> m_pages;
    Proto::BuildResult m_result;
};
