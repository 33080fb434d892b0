#include "gui/styles/theme.h"

#include "gui/utils/utils.h"

#include <QHashFunctions>

namespace Styling
{
    namespace
    {
        QString jsonText(const rapidjson::Value& v)
        {
            return QString::fromUtf8(v.GetString(), static_cast<qsizetype>(v.GetStringLength()));
        }

        size_t textHash(const QString& text)
        {
            return qHash(text, 0);
        }

        const rapidjson::Value* member(const rapidjson::Value& obj, const char* name)
        {
            if (!obj.IsObject())
                return nullptr;
            const auto it = obj.FindMember(name);
            return it == obj.MemberEnd() ? nullptr : &it->value;
        }

        bool isNonEmptyObject(const rapidjson::Value* v)
        {
            return v && v->IsObject() && v->MemberCount() > 0;
        }

        // A flag given as a bool or as an integer (true when not 0); absent otherwise.
        bool readFlag(const rapidjson::Value& obj, const char* name, bool& out)
        {
            const auto v = member(obj, name);
            if (!v)
                return false;
            if (v->IsBool())
            {
                out = v->GetBool();
                return true;
            }
            if (v->IsInt64())
            {
                out = v->GetInt64() != 0;
                return true;
            }
            if (v->IsUint64())
            {
                out = v->GetUint64() != 0;
                return true;
            }
            return false;
        }

        bool readString(const rapidjson::Value& obj, const char* name, QString& out)
        {
            const auto v = member(obj, name);
            if (!v || !v->IsString())
                return false;
            out = jsonText(*v);
            return true;
        }

        // An id given as a string or as a 32-bit signed integer written in decimal.
        bool readId(const rapidjson::Value& obj, const char* name, QString& out)
        {
            const auto v = member(obj, name);
            if (!v)
                return false;
            if (v->IsString())
            {
                out = jsonText(*v);
                return true;
            }
            if (v->IsInt())
            {
                out = QString::number(v->GetInt());
                return true;
            }
            return false;
        }
    }

    const QColor& fallbackColor()
    {
        static const QColor color = QColor::fromString(u"#ffee00");
        return color;
    }

    void ColorTable::setColor(StyleVariable var, const QColor& color)
    {
        colors_.insert(var, color);
    }

    QColor ColorTable::getColor(StyleVariable var) const
    {
        const auto it = colors_.constFind(var);
        if (it == colors_.cend() || !it->isValid())
            return fallbackColor();
        return *it;
    }

    void ColorTable::readStyleSection(const rapidjson::Value& style)
    {
        if (!style.IsObject())
            return;
        for (auto it = style.MemberBegin(); it != style.MemberEnd(); ++it)
        {
            const auto var = findStyleVariable(jsonText(it->name));
            if (!var)
                continue;

            QColor color;
            if (it->value.IsString())
            {
                color = Utils::colorFromJsonString(it->value);
            }
            else if (it->value.IsObject())
            {
                if (const auto c = member(it->value, "color"); c && c->IsString())
                    color = Utils::colorFromJsonString(*c);
            }
            setColor(*var, color);
        }
    }

    void WallpaperId::setId(const QString& id)
    {
        id_ = id;
        hash_ = textHash(id_);
    }

    ThemeWallpaper::ThemeWallpaper(const ColorTable& colors)
        : ColorTable(colors)
    {
    }

    void ThemeWallpaper::setImage(const QPixmap& image)
    {
        image_ = image;
        imageRequested_ = false;
    }

    void ThemeWallpaper::resetImage()
    {
        image_ = QPixmap();
        imageRequested_ = false;
    }

    void ThemeWallpaper::setPreview(const QPixmap& preview)
    {
        preview_ = preview;
        previewRequested_ = false;
    }

    bool ThemeWallpaper::hasImage() const
    {
        return !imagePath_.isEmpty() || id_.id().startsWith(u'u');
    }

    void ThemeWallpaper::unserialize(const rapidjson::Value& entry)
    {
        if (const auto style = member(entry, "style"); isNonEmptyObject(style))
            readStyleSection(*style);

        QString id;
        readId(entry, "id", id);
        id_.setId(id);

        readFlag(entry, "need_border", needsBorder_);
        readString(entry, "preview", previewPath_);
        readString(entry, "image", imagePath_);
        if (const auto c = member(entry, "color"); c && c->IsString())
            color_ = Utils::colorFromJsonString(*c);

        if (!hasImage())
            return;

        readFlag(entry, "tile", tiled_);
        if (const auto t = member(entry, "tint"); t && t->IsString())
            tint_ = Utils::colorFromJsonString(*t);
    }

    Theme::Theme()
        : id_(QStringLiteral("default"))
        , name_(QStringLiteral("Noname"))
        , idHash_(textHash(id_))
    {
    }

    Theme::Theme(const Theme& other)
        : ColorTable(other)
        , id_(other.id_)
        , name_(other.name_)
        , defaultWallpaper_(other.defaultWallpaper_)
        , idHash_(other.idHash_)
        , linksUnderlined_(other.linksUnderlined_)
        , dark_(other.dark_)
        , hidden_(other.hidden_)
    {
        wallpapers_.reserve(other.wallpapers_.size());
        for (const auto& wp : other.wallpapers_)
            wallpapers_.push_back(std::make_shared<ThemeWallpaper>(*wp));
    }

    void Theme::setId(const QString& id)
    {
        id_ = id;
        idHash_ = textHash(id_);
    }

    void Theme::addWallpaper(const themeWallpaperSptr& wallpaper)
    {
        if (!wallpaper || getWallpaper(wallpaper->getIdString()))
            return;
        if (wallpaper->getId() == defaultWallpaper_)
            wallpapers_.insert(wallpapers_.begin(), wallpaper);
        else
            wallpapers_.push_back(wallpaper);
    }

    themeWallpaperSptr Theme::getWallpaper(const QString& id) const
    {
        for (const auto& wp : wallpapers_)
        {
            if (wp->getIdString() == id)
                return wp;
        }
        return nullptr;
    }

    themeWallpaperSptr Theme::getFirstWallpaper() const
    {
        return wallpapers_.empty() ? nullptr : wallpapers_.front();
    }

    void Theme::unserialize(const rapidjson::Value& entry, bool dark)
    {
        if (const auto style = member(entry, "style"); isNonEmptyObject(style))
        {
            const auto half = member(*style, dark ? "dark" : "light");
            readStyleSection(isNonEmptyObject(half) ? *half : *style);
        }

        readString(entry, "id", id_);
        if (dark)
            id_.prepend(QStringLiteral("dark_"));

        readString(entry, "name", name_);
        readFlag(entry, dark ? "underlineDark" : "underlineLight", linksUnderlined_);
        dark_ = dark;
        readFlag(entry, "hidden", hidden_);

        QString defaultWallpaper;
        readId(entry, dark ? "defaultWallpaperDark" : "defaultWallpaperLight", defaultWallpaper);
        defaultWallpaper_.setId(defaultWallpaper);

        idHash_ = textHash(id_);
    }
}
