#pragma once

#include <QAbstractButton>

namespace wendroft {

// One language of the picker: its own name, and a check mark and accent frame when it is the
// highlighted one. The whole rounded tile takes the click.
class LanguageTile : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int kHeight = 40;

    LanguageTile(const QString& name, QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_selected = false;
};

} // namespace wendroft
