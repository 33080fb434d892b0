#pragma once

#include "common/text/formatted_text.h"

#include <QtCore/QDebug>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Data
{
    class FStringView;

    // A text with its format ranges; the ranges follow every edit of the text.
    // Views watch the text through a weak reference, so every FString owns its own data.
    class FString
    {
    public:
        struct SharedData
        {
            QString text;
            core::data::format_list formats;
        };

        FString();
        FString(const QString& text, core::data::format_type type, std::optional<std::string> data = std::nullopt);
        FString(const QString& text, const core::data::range_format& range);
        FString(QString&& text, const core::data::range_format& range);
        FString(const QString& text, const core::data::format_list& formats = {});
        FString(QString&& text, const core::data::format_list& formats = {});
        FString(qsizetype count, QChar c);
        FString(const FString& other);
        FString(FString&& other) noexcept;
        FString& operator=(const FString& other);
        FString& operator=(FString&& other) noexcept;
        ~FString();

        // The process-wide empty text that views fall back to once their text is gone.
        static const FString& emptyString();

        qsizetype size() const { return d_->text.size(); }
        bool isEmpty() const { return d_->text.isEmpty(); }
        const QString& string() const { return d_->text; }
        const core::data::format_list& formats() const { return d_->formats; }
        bool hasFormats() const { return !d_->formats.empty(); }
        QChar at(qsizetype i) const { return d_->text.at(i); }
        QChar front() const { return d_->text.front(); }
        QChar back() const { return d_->text.back(); }

        bool contains(QStringView s) const { return d_->text.contains(s); }
        bool contains(QChar c) const { return d_->text.contains(c); }
        qsizetype indexOf(QStringView s, qsizetype from = 0) const { return d_->text.indexOf(s, from); }
        qsizetype indexOf(QChar c, qsizetype from = 0) const { return d_->text.indexOf(c, from); }
        qsizetype lastIndexOf(QChar c) const { return d_->text.lastIndexOf(c); }
        bool startsWith(QStringView s) const { return d_->text.startsWith(s); }
        bool startsWith(QChar c) const { return d_->text.startsWith(c); }
        bool endsWith(QStringView s) const { return d_->text.endsWith(s); }
        bool endsWith(QChar c) const { return d_->text.endsWith(c); }
        bool isTrimmedEmpty() const;

        bool containsFormat(core::data::format_type type) const;
        bool containsAnyFormatExceptFor(std::uint32_t mask) const;
        bool hasListFormats() const;
        core::data::range_format firstFormatOf(core::data::format_type type) const;
        bool mentionsAreConsistent() const;

        bool operator==(const FString& other) const;
        bool operator!=(const FString& other) const { return !(*this == other); }

        FString& operator+=(const FString& other);
        FString& operator+=(const FStringView& view);
        FString& operator+=(const QString& s);
        FString& operator+=(QStringView s);
        FString& operator+=(QChar c);

        FString& insert(qsizetype position, QStringView s);
        FString& insert(qsizetype position, QChar c);
        FString& remove(qsizetype position, qsizetype count);
        FString& replace(qsizetype position, qsizetype count, QStringView s);
        FString& replace(QChar before, QChar after);
        void chop(qsizetype count);
        void clear();
        void reserve(qsizetype size) { d_->text.reserve(size); }

        void clearFormats() { d_->formats = {}; }
        void setFormats(const core::data::format_list& formats);
        void addFormat(core::data::format_type type, std::optional<std::string> data = std::nullopt);
        void setFormat(core::data::format_type type);
        void removeMentionFormats();
        void removeBlockFormats();
        // Back-quote markup becomes code formats: mode 1 inline code, 2 code blocks, 3 both.
        void convertCodeMarkup(int mode);

        // Direct access for the text services that shift the ranges themselves.
        core::data::format_list& formatsRef() { return d_->formats; }
        QString& stringRef() { return d_->text; }

    private:
        friend class FStringView;
        std::shared_ptr<SharedData> d_;
    };

    // A weak window [start, start + size) on an FString; it never keeps the text alive.
    class FStringView
    {
    public:
        FStringView();
        FStringView(const FString& string, qsizetype start = 0, qsizetype size = -1);

        FStringView wholeView() const;

        QStringView string() const;
        QString toString() const { return string().toString(); }
        FString toFString() const;
        core::data::format_list formats() const;
        qsizetype size() const { return size_; }
        bool isEmpty() const;
        QChar at(qsizetype i) const;
        QChar front() const { return at(0); }
        QChar back() const { return at(size_ - 1); }
        bool startsWith(QStringView s) const { return string().startsWith(s); }
        bool endsWith(QStringView s) const { return string().endsWith(s); }
        qsizetype indexOf(QChar c, qsizetype from = 0) const { return string().indexOf(c, from); }
        qsizetype indexOf(QStringView s, qsizetype from = 0) const { return string().indexOf(s, from); }
        qsizetype lastIndexOf(QChar c) const { return string().lastIndexOf(c); }
        bool hasFormats() const;
        bool containsFormat(core::data::format_type type) const;
        bool isWhollyFormatted(std::uint32_t mask) const;
        core::data::text_range range() const { return {start_, size_, 1}; }
        core::data::text_range rangeOf(QStringView s) const;

        FStringView mid(qsizetype position, qsizetype count) const;
        FStringView mid(qsizetype position) const;
        FStringView left(qsizetype count) const { return mid(0, count); }
        FStringView right(qsizetype count) const { return mid(size_ - count, count); }
        FStringView trimmed() const;
        void chop(qsizetype count);

        bool tryToAppend(FStringView other);
        bool tryToAppend(QChar c);
        bool tryToAppend(QStringView s);
        void setListStartIndex(int32_t startIndex);
        FString replaceByString(QStringView s, bool keepMentions) const;

    private:
        // The watched data, or the empty text (and this view reset) when it is gone.
        std::shared_ptr<FString::SharedData> lock() const;
        static bool isValid(const FString::SharedData& data, qsizetype start, qsizetype size);

        mutable std::weak_ptr<FString::SharedData> data_;
        mutable int32_t start_ = 0;
        mutable int32_t size_ = 0;
    };

    // Joins pieces into one FString with the FString's merging of adjacent equal ranges.
    class FStringBuilder
    {
    public:
        void append(const FString& s);
        void append(FStringView v);
        void append(const QString& s);
        void append(QStringView s);
        int32_t size() const { return size_; }
        FString finalize(bool skipRepeatedMentions = false) const;

    private:
        std::vector<std::variant<FString, FStringView, QString, QStringView>> pieces_;
        int32_t size_ = 0;
    };

    QDebug operator<<(QDebug dbg, const FString& s);
}

QDebug operator<<(QDebug dbg, core::data::format_type type);

Q_DECLARE_METATYPE(Data::FString)
