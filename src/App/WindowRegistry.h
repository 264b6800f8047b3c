#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace wendroft {

class DocumentWindow;

// The document windows of a run, in registration order, and where a file or folder opens: the
// window already showing it, else the front one, else a new window. Owns its windows. Main
// thread only.
class WindowRegistry : public QObject
{
    Q_OBJECT

public:
    // Makes a new document window with one empty untitled tab, not yet shown.
    using WindowFactory = std::function<DocumentWindow*()>;

    explicit WindowRegistry(WindowFactory makeWindow, QObject* parent = nullptr);
    ~WindowRegistry() override;
    Q_DISABLE_COPY_MOVE(WindowRegistry)

    const QList<DocumentWindow*>& windows() const { return m_windows; }
    // The most recently activated window still shown, else the last registered one.
    DocumentWindow* frontWindow() const;
    DocumentWindow* windowOf(QWidget* widget) const;
    DocumentWindow* windowShowing(const QString& path) const;
    static void bringToFront(DocumentWindow* window);

    // A new window, registered and shown.
    DocumentWindow* makeWindow();
    // Opens a file or folder where it belongs; none when nothing exists at the path.
    DocumentWindow* open(const QString& path, DocumentWindow* source = nullptr);
    // The desktop's file and folder panels, then open().
    void openDocument();
    void openFolder();
    void newDocument();
    void newWindow();
    void openWelcome();

signals:
    // A new window before it is shown: the place to give it menus and keys.
    void registered(DocumentWindow* window);
    // The last window is closing and still registered.
    void lastWindowClosing();
    // The last window has closed.
    void emptied();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void add(DocumentWindow* window);
    void remove(DocumentWindow* window);
    DocumentWindow* reusableWindow() const;

    WindowFactory m_makeWindow;
    QList<DocumentWindow*> m_windows;
    // Activation order, most recent first: Qt has no z-order query.
    QList<QPointer<DocumentWindow>> m_activationOrder;
};

} // namespace wendroft
