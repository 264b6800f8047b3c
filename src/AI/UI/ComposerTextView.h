#pragma once

#include <QTextEdit>

#include <functional>

namespace wendroft {

// The chat's message field: plain text only, Return sends (also with the Meta key), Shift, Control
// or Alt with Return starts a new line, Escape cancels. It knows nothing of the session: the panel
// gives the callbacks their meaning and sizes the field by contentHeight().
class ComposerTextView : public QTextEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ComposerTextView)

public:
    static constexpr int kVerticalInset = 3;

    explicit ComposerTextView(QWidget* parent = nullptr);

    // Drawn, cut at the end, while the field is empty.
    void setPlaceholder(const QString& placeholder);
    const QString& placeholder() const { return m_placeholder; }
    // The height that shows every line, insets included.
    int contentHeight() const;

    std::function<void()> onSubmit;
    std::function<void()> onCancel;
    std::function<void(bool focused)> onFocusChange;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColours();

    QString m_placeholder;
};

} // namespace wendroft
