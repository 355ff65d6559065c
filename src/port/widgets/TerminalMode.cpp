#include "port/widgets/TerminalMode.h"

#include "app/THlavni.h"
#include "port/core/Terminal.h"
#include "port/widgets/TerminalView.h"

// Qt
#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QStackedWidget>

TerminalMode::TerminalMode(THlavni& window, TerminalSession& session)
    : QObject(&window), m_window(window), m_session(session),
      m_pausePanel(window.Panel_Pozastaveno), m_dataActions{window.Menu_Nastroje_Protokoly,
                                                            window.Menu_Soubor_OtevritSSC,
                                                            window.Menu_Soubor_UlozitSSC,
                                                            window.Menu_Soubor_ExportovatCSV,
                                                            window.Menu_Zobrazit_ASCII,
                                                            window.Menu_Zobrazit_HEX,
                                                            window.Menu_Hledat_Hledat}
{
    setObjectName(QStringLiteral("TerminalMode"));
    COMTerminal = new TerminalView(window.BottomStack);
    window.BottomStack->addWidget(COMTerminal);

    Panel_PozastavenoTerminal = new QLabel(
        QStringLiteral("Komunikace je pozastavena, v režimu TERMINÁL nejsou přístupné žádné "
                       "funkce pro práci s daty."),
        m_pausePanel);
    Panel_PozastavenoTerminal->setObjectName(QStringLiteral("Panel_PozastavenoTerminal"));
    Panel_PozastavenoTerminal->setAlignment(Qt::AlignCenter);
    Panel_PozastavenoTerminal->setWordWrap(true);
    Panel_PozastavenoTerminal->setAutoFillBackground(true);
    Panel_PozastavenoTerminal->setFrameShape(QFrame::Panel);
    Panel_PozastavenoTerminal->setFrameShadow(QFrame::Sunken);
    Panel_PozastavenoTerminal->hide();
    m_pausePanel->installEventFilter(this);

    COMTerminal->setLeaveShortcut(window.Menu_Zobrazit_Terminal->shortcut());
    connect(COMTerminal, &TerminalView::keyTyped, &session, &TerminalSession::ComTerminalKeyPress);
    connect(COMTerminal, &TerminalView::columnsChanged, &session, &TerminalSession::setColumns);
    connect(&session, &TerminalSession::textReceived, COMTerminal, &TerminalView::appendReceived);
    connect(&window, &THlavni::terminalClearRequested, this, [this] {
        COMTerminal->clearText();
        m_session.cleared();
    });
    window.Menu_Zobrazit_Terminal->setEnabled(true);
    connect(window.Menu_Zobrazit_Terminal, &QAction::triggered, this,
            &TerminalMode::Menu_Zobrazit_TerminalExecute);
}

void TerminalMode::Menu_Zobrazit_TerminalExecute()
{
    const bool on = m_window.Menu_Zobrazit_Terminal->isChecked();
    if (on == m_window.terminalShown())
        return;
    m_window.setTerminalShown(on);
    m_window.BottomStack->setCurrentWidget(on ? static_cast<QWidget*>(COMTerminal)
                                              : m_window.CapturePane);
    if (on) {
        COMTerminal->setFocus();
        disableDataActions();
        Panel_PozastavenoTerminal->setGeometry(m_pausePanel->rect());
        Panel_PozastavenoTerminal->raise();
        Panel_PozastavenoTerminal->show();
    } else {
        restoreDataActions();
        Panel_PozastavenoTerminal->hide();
        m_window.layoutViews();
    }
}

void TerminalMode::disableDataActions()
{
    m_switching = true;
    m_enabledAfter.clear();
    for (QAction* action : std::as_const(m_dataActions)) {
        // A hidden action cannot be chosen, and it reads disabled whatever its own state is:
        // it is left alone.
        if (!action->isVisible())
            continue;
        m_enabledAfter.insert(action, action->isEnabled());
        action->setEnabled(false);
        m_watches.append(connect(action, &QAction::enabledChanged, this, [this, action](bool on) {
            if (!m_switching)
                m_enabledAfter.insert(action, on);
        }));
    }
    m_switching = false;
}

void TerminalMode::restoreDataActions()
{
    for (const QMetaObject::Connection& watch : std::as_const(m_watches))
        disconnect(watch);
    m_watches.clear();
    for (auto it = m_enabledAfter.cbegin(); it != m_enabledAfter.cend(); ++it)
        it.key()->setEnabled(it.value());
}

bool TerminalMode::eventFilter(QObject* watched, QEvent* event)
{
    // Compared by address only: the window may already be on its way out.
    if (watched == m_pausePanel && event->type() == QEvent::Resize)
        Panel_PozastavenoTerminal->setGeometry(m_pausePanel->rect());
    return QObject::eventFilter(watched, event);
}
