#pragma once

#include <QPointer>
#include <QSizeF>

#include <limits>

class QObject;

namespace wendroft {

class LayoutManager;

// The column text is laid out in: its width decides where lines wrap; its height is not a limit
// (text runs on below it). There is no line fragment padding. Main thread only.
class TextContainer
{
public:
    static constexpr qreal kUnlimited = std::numeric_limits<float>::max();

    explicit TextContainer(QSizeF size = QSizeF(kUnlimited, kUnlimited))
        : m_size(size)
    { }
    ~TextContainer();
    TextContainer(const TextContainer&) = delete;
    TextContainer& operator=(const TextContainer&) = delete;

    QSizeF size() const { return m_size; }
    qreal width() const { return m_size.width(); }
    // A new width lays the text out again; heights found so far stay as estimates meanwhile.
    void setSize(QSizeF size);
    // A table whose columns cannot all have the width of their longest words: when the view
    // scrolls sideways, it keeps those widths and reaches past the right edge; otherwise (a
    // printed page) its columns are squeezed to the width.
    bool tablesMayOverflow() const { return m_tablesMayOverflow; }
    void setTablesMayOverflow(bool overflow);

    LayoutManager* layoutManager() const { return m_layoutManager; }
    // The view showing this container, for cells and drawing code that need to reach it.
    QObject* textView() const { return m_textView; }
    void setTextView(QObject* view) { m_textView = view; }

private:
    friend class LayoutManager;
    QSizeF m_size;
    bool m_tablesMayOverflow = false;
    LayoutManager* m_layoutManager = nullptr;
    QPointer<QObject> m_textView;
};

} // namespace wendroft
