#pragma once

#include <memory>

class QWidget;

namespace wendroft {

class KeychainItem;
class PreferencesView;
class Updater;

// The preferences window: made once, hidden when closed, shown again with the values its form
// holds. Main thread only.
class PreferencesWindowController
{
public:
    PreferencesWindowController(Updater& updater, const KeychainItem& keyItem);
    ~PreferencesWindowController();
    PreferencesWindowController(const PreferencesWindowController&) = delete;
    PreferencesWindowController& operator=(const PreferencesWindowController&) = delete;

    QWidget* window() const { return m_window.get(); }
    PreferencesView* view() const { return m_view; }

    // Centres the window on its screen, shows it and makes it the active window.
    void showWindow();

private:
    std::unique_ptr<QWidget> m_window;
    PreferencesView* m_view = nullptr;
};

} // namespace wendroft
