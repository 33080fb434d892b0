#include "gui/controls/textrendering/text_unit.h"

#include "gui/data/fstring.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>

namespace Ui::TextRendering
{
    TextUnit::InitializeParameters::InitializeParameters(const QFont& f, TextColor c)
        : font(f)
        , monospaceFont(f)
        , color(std::move(c))
    {
    }

    TextUnit::TextUnit(const QString& text)
        : text_(text)
        , shown_(text)
        , params_(QFont())
    {
    }

    TextUnitPtr makeTextUnit(const QString& text)
    {
        return std::make_unique<TextUnit>(text);
    }

    void TextUnit::init(const InitializeParameters& params)
    {
        params_ = params;
        shown_ = text_;
    }

    void TextUnit::setText(const Data::FString& text, const Styling::ThemeColorKey& color)
    {
        text_ = text.string();
        shown_ = text_;
        if (color.isValid())
            params_.color = color;
    }

    void TextUnit::setColor(const TextColor& color)
    {
        params_.color = color;
    }

    QColor TextUnit::currentColor() const
    {
        if (const auto key = std::get_if<Styling::ThemeColorKey>(&params_.color))
            return Styling::getColor(*key);
        if (const auto fixed = std::get_if<QColor>(&params_.color))
            return *fixed;
        return {};
    }

    void TextUnit::setOffsets(int x, int y)
    {
        offset_ = {x, y};
    }

    int TextUnit::desiredWidth() const
    {
        const QFontMetrics metrics(params_.font);
        int width = 0;
        for (const auto& line : text_.split(QLatin1Char('\n')))
            width = std::max(width, metrics.horizontalAdvance(line));
        return width;
    }

    int TextUnit::evaluateDesiredSize()
    {
        return getHeight(desiredWidth());
    }

    int TextUnit::getHeight(int width)
    {
        const QFontMetrics metrics(params_.font);
        auto lines = text_.split(QLatin1Char('\n'));
        if (params_.maxLinesCount > 0 && lines.size() > params_.maxLinesCount)
            lines = lines.mid(0, params_.maxLinesCount);
        for (auto& line : lines)
            line = metrics.elidedText(line, Qt::ElideRight, std::max(0, width));
        shown_ = lines.join(QLatin1Char('\n'));
        size_ = QSize(width, metrics.height() * int(lines.size()));
        return size_.height();
    }

    void TextUnit::elide(int width)
    {
        getHeight(width);
    }

    int TextUnit::getMaxLineWidth() const
    {
        const QFontMetrics metrics(params_.font);
        int width = 0;
        for (const auto& line : shown_.split(QLatin1Char('\n')))
            width = std::max(width, metrics.horizontalAdvance(line));
        return width;
    }

    void TextUnit::draw(QPainter& painter, VerPosition position)
    {
        painter.save();
        painter.setFont(params_.font);
        painter.setPen(currentColor());
        QRect area(offset_, size_);
        if (position == VerPosition::MIDDLE)
            area.moveTop(offset_.y() - size_.height() / 2);
        const int align = (params_.align == HorAligment::CENTER ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop;
        painter.drawText(area, align, shown_);
        painter.restore();
    }
}
