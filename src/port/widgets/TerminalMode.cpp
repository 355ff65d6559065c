/*
 * Switches the main window between its capture views and a terminal page, and passes typed keys to
 * the session and received text back to the view. The checked state of the toggle action is the
 * one input: a user's click and a trigger from AttachTerminal both end in
 * Menu_Zobrazit_TerminalExecute. Going on records and disables the data actions, coming back
 * restores them from that record, so the two steps must alternate.
 */
#include "port/widgets/TerminalMode.h"

#include "base/widgets/WindowEvents.h"
#include "port/core/CommSession.h"
#include "port/core/PortControl.h"
#include "port/core/Terminal.h"
#include "port/widgets/TerminalView.h"

// Qt
#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QStackedWidget>

TerminalMode::TerminalMode(TerminalSession& session, WindowEvents& events,
                           const TerminalPlace& place, QObject* parent)
    : QObject(parent), m_session(session), m_place(place)
{
    setObjectName(QStringLiteral("TerminalMode"));
    COMTerminal = new TerminalView(place.stack);
    place.stack->addWidget(COMTerminal);

    Panel_PozastavenoTerminal = new QLabel(
        QStringLiteral("Komunikace je pozastavena, v režimu TERMINÁL nejsou přístupné žádné "
                       "funkce pro práci s daty."),
        place.pausePanel);
    Panel_PozastavenoTerminal->setObjectName(QStringLiteral("Panel_PozastavenoTerminal"));
    Panel_PozastavenoTerminal->setAlignment(Qt::AlignCenter);
    Panel_PozastavenoTerminal->setWordWrap(true);
    Panel_PozastavenoTerminal->setAutoFillBackground(true);
    Panel_PozastavenoTerminal->setFrameShape(QFrame::Panel);
    Panel_PozastavenoTerminal->setFrameShadow(QFrame::Sunken);
    Panel_PozastavenoTerminal->hide();
    // No layout holds the notice, so the filter resizes it with the panel.
    place.pausePanel->installEventFilter(this);

    // Copied once: without it the view would claim the shortcut's key as input whenever that key
    // has a code.
    COMTerminal->setLeaveShortcut(place.toggle->shortcut());
    connect(COMTerminal, &TerminalView::keyTyped, &session, &TerminalSession::ComTerminalKeyPress);
    connect(COMTerminal, &TerminalView::enterTyped, &session, &TerminalSession::ComTerminalEnter);
    connect(COMTerminal, &TerminalView::columnsChanged, &session, &TerminalSession::setColumns);
    connect(&session, &TerminalSession::textReceived, COMTerminal, &TerminalView::appendReceived);
    connect(&events, &WindowEvents::terminalClearRequested, this, [this] {
        COMTerminal->clearText();
        m_session.cleared();
    });
    place.toggle->setEnabled(true);
    // Bound to triggered, not toggled: setChecked alone would change the mark and leave the page
    // as it was.
    connect(place.toggle, &QAction::triggered, this, &TerminalMode::Menu_Zobrazit_TerminalExecute);
}

void TerminalMode::Menu_Zobrazit_TerminalExecute()
{
    const bool on = m_place.toggle->isChecked();
    // The current page tells which mode is on. Going on twice would record the actions as already
    // disabled, and they would stay so after leaving.
    if (on == (m_place.stack->currentWidget() == COMTerminal))
        return;
    // The window lays out its capture views again when their page comes back.
    m_place.stack->setCurrentWidget(on ? static_cast<QWidget*>(COMTerminal) : m_place.capturePane);
    if (on) {
        COMTerminal->setFocus();
        disableDataActions();
        Panel_PozastavenoTerminal->setGeometry(m_place.pausePanel->rect());
        Panel_PozastavenoTerminal->raise();
        Panel_PozastavenoTerminal->show();
    } else {
        restoreDataActions();
        Panel_PozastavenoTerminal->hide();
    }
}

void TerminalMode::disableDataActions()
{
    // Disabling one action may change another that is already watched; the flag keeps such changes
    // out of the record.
    m_switching = true;
    m_enabledAfter.clear();
    for (QAction* action : std::as_const(m_place.dataActions)) {
        // A hidden action cannot be chosen, and it reads disabled whatever its own state is:
        // it is left alone.
        if (!action->isVisible())
            continue;
        m_enabledAfter.insert(action, action->isEnabled());
        action->setEnabled(false);
        // If an action recorded as enabled is disabled elsewhere meanwhile, its entry turns false
        // and it stays disabled after the terminal closes.
        m_watches.append(connect(action, &QAction::enabledChanged, this, [this, action](bool on) {
            if (!m_switching)
                m_enabledAfter.insert(action, on);
        }));
    }
    m_switching = false;
}

void TerminalMode::restoreDataActions()
{
    // The watches go first: m_switching is false here, so setEnabled below would make them insert
    // into the hash while it is being iterated.
    for (const QMetaObject::Connection& watch : std::as_const(m_watches))
        disconnect(watch);
    m_watches.clear();
    for (auto it = m_enabledAfter.cbegin(); it != m_enabledAfter.cend(); ++it)
        it.key()->setEnabled(it.value());
}

bool TerminalMode::eventFilter(QObject* watched, QEvent* event)
{
    // Compared by address only: the window may already be on its way out.
    if (watched == m_place.pausePanel && event->type() == QEvent::Resize)
        Panel_PozastavenoTerminal->setGeometry(m_place.pausePanel->rect());
    return QObject::eventFilter(watched, event);
}

void AttachTerminal(QObject& owner, SerialDevice& device, CapturePipeline& pipeline,
                    PortControl& control, CommSession& comm, WindowEvents& events,
                    const TerminalPlace& place)
{
    auto* session = new TerminalSession(device, pipeline, &owner);
    // The settings are read at each call, so comm must outlive the session.
    session->setOptions([&comm] { return comm.profiles().values().terminal; });
    new TerminalMode(*session, events, place, &owner);
    QAction* terminal = place.toggle;
    // Kept because the blocked hint overwrites the tooltip while two ports are open.
    const QString terminalHint = terminal->toolTip();
    const auto twoPorts = [&control, terminal, terminalHint](bool open) {
        // Leaves the terminal before the action is disabled, since a disabled action ignores
        // trigger().
        if (open && terminal->isChecked())
            terminal->trigger();
        terminal->setEnabled(!open);
        terminal->setToolTip(open ? control.sendingBlockedHint() : terminalHint);
    };
    QObject::connect(&control, &PortControl::twoPortChanged, terminal, twoPorts);
    // The ports may have been opened at start-up, before the terminal was attached.
    if (control.twoPortOpen())
        twoPorts(true);
}
