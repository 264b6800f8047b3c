#pragma once

#include <QWidget>

#include <functional>

class QLineEdit;
class QPushButton;

namespace wendroft {

// A popup under a place in the text with one field and Remove and Apply buttons. It changes
// nothing itself: the user's choice goes to exactly one of the callbacks, or to none when a click
// elsewhere closes it. It deletes itself when closed. Main thread only.
class FieldPopover : public QWidget
{
    Q_OBJECT

public:
    struct Callbacks
    {
        std::function<void(const QString& text)> commit;
        std::function<void()> remove;
        std::function<void()> close; // Escape, or a commit that changes nothing
    };

    // Shows the popover under anchor (the view's viewport coordinates).
    void present(QWidget& viewport, const QRectF& anchor);

    QLineEdit* field() const { return m_field; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* removeButton() const { return m_remove; }

protected:
    // Remove shows only when the popover edits an existing item.
    FieldPopover(const QString& text, const QString& removeTitle, const QString& applyTitle,
        bool hasExisting, Callbacks callbacks, QWidget* parent);

    bool hasExisting() const { return m_hasExisting; }
    // Return and Apply: hands the field's text on.
    virtual void commit();
    // Each closes the popover first, then runs its callback.
    void commitText(const QString& text);
    void removeItem();
    void cancel();

    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* m_field;
    QPushButton* m_remove;
    QPushButton* m_apply;
    bool m_hasExisting;
    Callbacks m_callbacks;
};

} // namespace wendroft
