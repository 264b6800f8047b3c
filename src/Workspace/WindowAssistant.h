#pragma once

#include <QString>

class QWidget;

namespace wendroft {

// The writing assistant of one document window. It lives in a layer above the window, which shows
// its panel in the inspector and tells it what the user does. Main thread only.
class WindowAssistant
{
public:
    virtual ~WindowAssistant() = default;

    virtual QWidget* panel() = 0;
    // The inspector shows the panel now: its context and model list are refreshed.
    virtual void panelShown() = 0;
    // The current tab, its title or its selection changed.
    virtual void contextDidChange() = 0;
    virtual void focusComposer() = 0;
    virtual bool isComposerFocused() const = 0;
    // A prompt from a command: only a beep while a turn runs, else shown in the panel and sent.
    virtual void sendPrompt(const QString& prompt) = 0;
};

} // namespace wendroft
