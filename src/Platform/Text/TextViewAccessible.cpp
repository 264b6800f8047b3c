#include "Platform/Text/TextViewAccessible.h"

#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Text/TextView.h"

#include <QAccessibleWidget>

namespace wendroft {

namespace {

class TextViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit TextViewAccessible(TextView* view)
        : QAccessibleWidget(view, QAccessible::EditableText)
    { }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = view()->isEditable();
        state.readOnly = !view()->isEditable();
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return view()->textStorage().string();
        return QAccessibleWidget::text(kind);
    }

    void selection(int index, int* startOffset, int* endOffset) const override
    {
        const TextRange range = view()->selectedRange();
        const bool has = index == 0 && !range.isEmpty();
        *startOffset = has ? range.location : 0;
        *endOffset = has ? range.end() : 0;
    }
    int selectionCount() const override { return view()->selectedRange().isEmpty() ? 0 : 1; }
    void addSelection(int startOffset, int endOffset) override
    {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int) override
    {
        view()->setSelection(TextSelection::caret(view()->selection().head));
    }
    void setSelection(int, int startOffset, int endOffset) override
    {
        view()->setSelection({ startOffset, endOffset });
    }
    int cursorPosition() const override { return view()->selection().head; }
    void setCursorPosition(int position) override
    {
        view()->setSelection(TextSelection::caret(position));
    }
    QString text(int startOffset, int endOffset) const override
    {
        return view()->textStorage().string().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return view()->textStorage().length(); }
    QRect characterRect(int offset) const override
    {
        TextView* v = view();
        const TextRange range = TextRange { offset, 1 }.clamped(v->textStorage().length());
        const QRectF rect = v->viewportRectFromContainer(v->layoutManager().boundingRect(range));
        return QRect(v->viewport()->mapToGlobal(rect.topLeft().toPoint()), rect.size().toSize());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        TextView* v = view();
        return v->insertionIndexForViewportPoint(v->viewport()->mapFromGlobal(point));
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        view()->scrollRangeToVisible({ startIndex, endIndex - startIndex });
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    TextView* view() const { return static_cast<TextView*>(widget()); }
};

QAccessibleInterface* textViewFactory(const QString&, QObject* object)
{
    if (auto* view = qobject_cast<TextView*>(object))
        return new TextViewAccessible(view);
    return nullptr;
}

} // namespace

void installTextViewAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(textViewFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace wendroft
