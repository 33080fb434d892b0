#pragma once
// A laid-out text drawn by widgets: a font, a theme colour, an alignment and a line limit.
// This build lays out plain text only, one line per paragraph, eliding what passes the limit.

#include "gui/styles/theme_colors.h"

#include <QFont>
#include <QPoint>
#include <QSize>
#include <QString>

#include <memory>
#include <variant>

class QPainter;

namespace Data
{
    class FString;
}

namespace Ui::TextRendering
{
    enum class HorAligment
    {
        LEFT = 0,
        CENTER = 1,
    };

    enum class VerPosition
    {
        TOP = 0,
        MIDDLE = 1,
    };

    using TextColor = std::variant<std::monostate, QColor, Styling::ThemeColorKey>;

    class TextUnit
    {
    public:
        struct InitializeParameters
        {
            InitializeParameters(const QFont& font, TextColor color = {});

            QFont font;
            QFont monospaceFont;
            TextColor color;
            HorAligment align = HorAligment::LEFT;
            int maxLinesCount = -1;
        };

        explicit TextUnit(const QString& text = {});

        void init(const InitializeParameters& params);
        void setText(const Data::FString& text, const Styling::ThemeColorKey& color = {});
        QString getText() const { return text_; }

        void setColor(const TextColor& color);
        QColor currentColor() const;
        const TextColor& color() const noexcept { return params_.color; }

        void setOffsets(int x, int y);
        int horOffset() const noexcept { return offset_.x(); }
        int verOffset() const noexcept { return offset_.y(); }

        int desiredWidth() const;
        int evaluateDesiredSize();
        int getHeight(int width);
        void elide(int width);
        QSize cachedSize() const noexcept { return size_; }
        int getMaxLineWidth() const;

        void draw(QPainter& painter, VerPosition position = VerPosition::TOP);

    private:
        QString text_;
        QString shown_;
        InitializeParameters params_;
        QPoint offset_;
        QSize size_;
    };

    using TextUnitPtr = std::unique_ptr<TextUnit>;

    TextUnitPtr makeTextUnit(const QString& text = {});
}
