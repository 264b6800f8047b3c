#pragma once

#include <QProxyStyle>

namespace wendroft {

// The desktop's widget style with check and radio boxes that stay visible in the dark appearance,
// where the style draws an empty box's edge darker than the window behind it.
class AppearanceStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // Installs the style for the whole application, once.
    static void install();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
};

} // namespace wendroft
