/*
 * Puts the preferences form into a top-level window of its own. The layout ties the window to the
 * form's size, so showing it comes down to settling that size, centring on the free area of a
 * screen and raising the window.
 */
#include "App/PreferencesWindowController.h"

#include "App/PreferencesView.h"
#include "Support/Localization.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace wendroft {

PreferencesWindowController::PreferencesWindowController(
    Updater& updater, const KeychainItem& keyItem)
    : m_window(std::make_unique<QWidget>(nullptr,
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint))
{
    m_window->setObjectName(QStringLiteral("preferences"));
    m_window->setWindowTitle(L(QStringLiteral("prefs.title")));
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The form's own size is the window's: it neither stretches nor shrinks.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_view = new PreferencesView(updater, keyItem, m_window.get());
    layout->addWidget(m_view);
}

// Defined here, where QWidget is a complete type, as the unique_ptr needs to delete it. The form
// is the window's child and goes with it.
PreferencesWindowController::~PreferencesWindowController() = default;

void PreferencesWindowController::showWindow()
{
    // The size must be settled first: the centring below works from rect().
    m_window->adjustSize();
    const QScreen* screen
        = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (screen)
        m_window->move(screen->availableGeometry().center() - m_window->rect().center());
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

} // namespace wendroft
