#pragma once

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace wendroft {

class LanguageTile;

// The picker's content: the icon, a title and subtitle, one tile per interface language in two
// columns, and a continue button. Its own texts are in the highlighted language, so that a user
// who cannot read the running one still finds theirs. Main thread only.
class LanguagePickerView : public QWidget
{
    Q_OBJECT

public:
    enum class Direction { Up, Down, Left, Right };
    static constexpr int kColumns = 2;
    static constexpr int kWidth = 460;

    explicit LanguagePickerView(const QString& initial, QWidget* parent = nullptr);

    const QString& selection() const { return m_selection; }
    // Moves the highlight one tile; nothing at the edges of the grid or outside the list.
    void move(Direction direction);

signals:
    // The user chose: the continue button or Return.
    void continued(const QString& code);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void select(const QString& code);

    QString m_selection;
    QList<LanguageTile*> m_tiles;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QPushButton* m_continue = nullptr;
};

} // namespace wendroft
