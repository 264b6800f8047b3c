#pragma once

#include "Navigation/SourceEditor.h"
#include "Navigation/SourceTextView.h"
#include "Platform/Text/TextStorage.h"
#include "Support/Dispatch.h"

#include <QTest>

#include <future>
#include <utility>
#include <vector>

namespace wendroft {

// A source editor holding a text, shown, with what it reported counted: each call of its two
// callbacks, and the range of every batch that changed attributes only (a restyle).
struct SourceEditorHarness
{
    explicit SourceEditorHarness(const QString& text, QSize size = { 800, 600 })
    {
        QObject::connect(
            &storage(), &TextStorage::didProcessEditing, [this](const TextStorageEdit& edit) {
                if (edit.mask == TextEditMask(TextEditFlag::Attributes))
                    restyled.push_back(edit.range);
            });
        editor.onChange = [this] { ++changes; };
        editor.onSelectionChange = [this] { ++selectionChanges; };
        editor.setText(text);
        restyled.clear();
        view().resize(size);
        view().show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view()));
    }

    SourceTextView& view() const { return *editor.textView(); }
    TextStorage& storage() const { return view().textStorage(); }
    QString text() const { return storage().string(); }
    QString selectedText() const
    {
        const TextRange range = view().selectedRange();
        return text().mid(range.location, range.length);
    }
    void select(int location, int length = 0) { view().setSelectedRange({ location, length }); }
    // Types text key by key; a line feed is Return.
    void type(const QString& text)
    {
        for (const QChar c : text) {
            if (c == u'\n')
                press(Qt::Key_Return);
            else
                QTest::keyClicks(&view(), QString(c));
        }
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&view(), key, modifiers);
    }
    // The range the last restyle covered, if one ran since the last call.
    std::optional<TextRange> takeRestyle()
    {
        if (restyled.empty())
            return std::nullopt;
        const TextRange last = restyled.back();
        restyled.clear();
        return last;
    }
    TextRange whole() const { return { 0, storage().length() }; }

    SourceEditor editor;
    std::vector<TextRange> restyled;
    int changes = 0;
    int selectionChanges = 0;
};

// Holds the editors' copy queue: the copies of loaded texts wait behind it until release() or the
// end of the hold's scope.
class CopyQueueHold
{
public:
    CopyQueueHold()
    {
        SourceEditor::copyQueue().async([opened = m_gate.get_future().share()] { opened.wait(); });
    }
    ~CopyQueueHold() { release(); }
    CopyQueueHold(const CopyQueueHold&) = delete;
    CopyQueueHold& operator=(const CopyQueueHold&) = delete;

    void release()
    {
        if (!std::exchange(m_released, true))
            m_gate.set_value();
    }

private:
    std::promise<void> m_gate;
    bool m_released = false;
};

} // namespace wendroft
