#pragma once

#include <QTextBrowser>

namespace wendroft {

// A read-only, selectable text of the chat that is exactly as high as its text at its width, with
// no frame, background or scroll bars. Links open in the system's application for them; the
// renderer only ever makes links of web and mail addresses. Quote frames get their left bar here.
class ChatTextView : public QTextBrowser
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatTextView)

public:
    explicit ChatTextView(QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // After the content changed: the height follows the new text.
    void contentDidChange();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace wendroft
