#pragma once

#include <QAbstractButton>
#include <QString>

#include <functional>
#include <optional>

namespace wendroft {

// A small self-drawn button of the editor's floating widgets (toolbar, link card, code-block
// corner): a symbol, a title with a chevron, or plain text, with its own hover, pressed and "on"
// looks. It never takes the keyboard focus, so the text keeps it. A press that leaves the button
// and comes back before the release still clicks; a release outside does not. Main thread only.
class ToolbarButton : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int kHeight = 28;

    struct Content
    {
        enum class Kind { Symbol, Title, Text };
        Kind kind = Kind::Text;
        QString value; // a symbol's name, or the text
        static Content symbol(const QString& name) { return { Kind::Symbol, name }; }
        static Content title(const QString& text) { return { Kind::Title, text }; }
        static Content text(const QString& text) { return { Kind::Text, text }; }
        friend bool operator==(const Content&, const Content&) = default;
    };

    ToolbarButton(Content content, int width, QWidget* parent = nullptr);

    // Runs on a completed click and on an accessibility press.
    std::function<void()> onClick;

    const Content& content() const { return m_content; }
    void setContent(Content content);
    // Drawn for title and text content; the accessible name when there is no tooltip.
    const QString& title() const { return m_title; }
    void setTitle(const QString& title);
    bool isOn() const { return m_on; }
    void setOn(bool on);
    // A toggle tells assistive technology whether it is on.
    bool isToggle() const { return isCheckable(); }
    void setToggle(bool toggle);
    bool isHovered() const { return m_hovered; }

    // From the tooltip "label  shortcut": the label (else the title), and the shortcut.
    std::optional<QString> accessibilityLabel() const;
    std::optional<QString> accessibilityHelp() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // The owner decides when the button is on; a click does not toggle it.
    void nextCheckState() override { }

private:
    void updateAccessibility();
    void drawContent(QPainter& painter, const QColor& foreground, bool dark);

    Content m_content;
    QString m_title;
    bool m_on = false;
    bool m_hovered = false;
};

} // namespace wendroft
