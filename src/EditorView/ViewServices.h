#pragma once

#include <QRectF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QMimeData;
class QWidget;

namespace wendroft {

// What the formula popover is opened with; exactly one callback ends it.
struct MathPopoverRequest
{
    QRectF anchor; // the range's rect, viewport coordinates
    QString initial;
    bool hasExisting = false;
    std::function<void(const QString& latex)> onCommit;
    std::function<void()> onRemove;
    std::function<void()> onClose;
};

// What the link popover is opened with; exactly one callback ends it, or none when the user
// clicks elsewhere.
struct LinkPopoverRequest
{
    QRectF anchor; // the target's rect, viewport coordinates
    std::optional<QString> existingURL; // offers removing when set
    std::function<void(const QString& text)> onCommit;
    std::function<void()> onRemove;
    std::function<void()> onClose;
};

// The dialogs and services the editing view asks for; the view puts in the system's own, tests
// put in their own.
struct ViewServices
{
    // Lets the user choose image files; the answer arrives later, empty when cancelled.
    std::function<void(std::function<void(const QStringList& paths)>)> chooseImages;
    // A window-modal alert with a message and its details.
    std::function<void(const QString& message, const QString& details)> alert;
    // Shows the formula popover; none: no popover opens.
    std::function<void(const MathPopoverRequest&)> presentMathPopover;
    // Shows the link popover; none: no popover opens.
    std::function<void(const LinkPopoverRequest&)> presentLinkPopover;
    // Opens dropped Markdown files and folders in the workspace; true when a window took one.
    std::function<bool(const QString& path)> openDropped;
    // The system's default application for an image, the file manager for a file.
    std::function<void(const QUrl& url)> openImage;
    std::function<void(const QString& path)> revealFile;
    // The clipboard: the system's unless set; setting takes ownership of the data.
    std::function<const QMimeData*()> clipboard;
    std::function<void(QMimeData* data)> setClipboard;
    // Opens the drawing editor over the window on a drawing's XML ("" for a new one); onSave
    // gets the finished XML. The shared drawing editor by default.
    std::function<void(
        QWidget* window, const QString& xml, std::function<void(const QString& xml)> onSave)>
        editDrawing;
};

} // namespace wendroft
