#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QWidget;

namespace wendroft {

class LanguagePickerView;

// The first-run window that asks for the interface language. Choosing ends it once and hands the
// code on; closing it without a choice asks the program to quit, and nothing is stored. Main thread
// only.
class LanguagePicker : public QObject
{
    Q_OBJECT

public:
    using Completion = std::function<void(const QString& code)>;

    // Shows the window at once, centred, with the running language highlighted.
    LanguagePicker(Completion completion, std::function<void()> quit, QObject* parent = nullptr);
    ~LanguagePicker() override;
    Q_DISABLE_COPY_MOVE(LanguagePicker)

    QWidget* window() const { return m_window.get(); }
    bool isFinished() const { return m_finished; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void choose(const QString& code);

    Completion m_completion;
    std::function<void()> m_quit;
    std::unique_ptr<QWidget> m_window;
    bool m_finished = false;
};

} // namespace wendroft
