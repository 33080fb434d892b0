#include "gui/data/fstring.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>

using core::data::format_list;
using core::data::format_type;
using core::data::range_format;
using core::data::text_range;

namespace
{
    constexpr std::uint32_t inlineTypesMask = 1 | 2 | 4 | 8 | 16 | 32 | 64;

    int32_t i32(qsizetype v)
    {
        return int32_t(std::clamp<qsizetype>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    }

    // Whether the type is covered by the mask; type none only by an empty mask.
    bool coveredBy(format_type type, std::uint32_t mask)
    {
        const auto t = std::uint32_t(type);
        return t == 0 ? mask == 0 : (mask & t) == t;
    }
}

namespace Data
{
    FString::FString() : d_(std::make_shared<SharedData>()) {}

    FString::FString(const QString& text, format_type type, std::optional<std::string> data)
        : d_(std::make_shared<SharedData>(SharedData{text, {}}))
    {
        d_->formats.append(range_format{type, {0, i32(text.size()), 1}, std::move(data)});
    }

    FString::FString(const QString& text, const range_format& range) : d_(std::make_shared<SharedData>(SharedData{text, {range}})) {}

    FString::FString(QString&& text, const range_format& range)
        : d_(std::make_shared<SharedData>(SharedData{std::move(text), {range}}))
    {
    }

    FString::FString(const QString& text, const format_list& formats) : d_(std::make_shared<SharedData>(SharedData{text, formats})) {}

    FString::FString(QString&& text, const format_list& formats)
        : d_(std::make_shared<SharedData>(SharedData{std::move(text), formats}))
    {
    }

    FString::FString(qsizetype count, QChar c) : d_(std::make_shared<SharedData>(SharedData{QString(count, c), {}})) {}

    FString::FString(const FString& other) : d_(std::make_shared<SharedData>(*other.d_)) {}

    // A moved-from FString keeps a fresh empty data of its own, so it stays usable.
    FString::FString(FString&& other) noexcept : d_(std::exchange(other.d_, std::make_shared<SharedData>())) {}

    FString& FString::operator=(const FString& other)
    {
        if (this != &other)
            d_ = std::make_shared<SharedData>(*other.d_);
        return *this;
    }

    FString& FString::operator=(FString&& other) noexcept
    {
        if (this != &other)
        {
            // Views of the old text must not see the new one: give this string a new data block.
            d_ = std::make_shared<SharedData>(std::move(*other.d_));
            other.d_ = std::make_shared<SharedData>();
        }
        return *this;
    }

    FString::~FString() = default;

    const FString& FString::emptyString()
    {
        static const FString empty;
        return empty;
    }

    bool FString::isTrimmedEmpty() const
    {
        return std::all_of(d_->text.cbegin(), d_->text.cend(), [](QChar c) { return c.isSpace(); });
    }

    bool FString::containsFormat(format_type type) const
    {
        return std::any_of(d_->formats.begin(), d_->formats.end(), [type](const range_format& r) { return r.type == type; });
    }

    bool FString::containsAnyFormatExceptFor(std::uint32_t mask) const
    {
        return std::any_of(d_->formats.begin(), d_->formats.end(), [mask](const range_format& r) { return !coveredBy(r.type, mask); });
    }

    bool FString::hasListFormats() const
    {
        return containsFormat(format_type::ordered_list) || containsFormat(format_type::unordered_list);
    }

    range_format FString::firstFormatOf(format_type type) const
    {
        for (const auto& r : d_->formats)
        {
            if (r.type == type)
                return r;
        }
        return {};
    }

    bool FString::mentionsAreConsistent() const
    {
        for (const auto& r : d_->formats)
        {
            if (r.type == format_type::link)
            {
                if (!r.data)
                    return false;
                const std::string_view data(*r.data);
                if (data.size() >= 3 && data.substr(0, 2) == "@[" && data.back() == ']')
                    return false;
            }
            else if (r.type == format_type::mention)
            {
                const QStringView covered = QStringView(d_->text).mid(r.range.offset, r.range.length);
                if (!covered.startsWith(u"@[") || !covered.endsWith(u']'))
                    return false;
            }
        }
        return true;
    }

    bool FString::operator==(const FString& other) const
    {
        return d_->text == other.d_->text && d_->formats == other.d_->formats;
    }

    FString& FString::operator+=(const FString& other)
    {
        const int32_t shift = i32(d_->text.size());
        format_list merged = d_->formats;
        for (const auto& r : other.d_->formats)
        {
            const int32_t offset = r.range.offset + shift;
            bool joined = false;
            for (qsizetype i = 0; i < merged.size(); ++i)
            {
                auto& q = merged[i];
                if (q.type == r.type && q.data == r.data && q.range.offset + q.range.length == offset)
                {
                    q.range.length += r.range.length;
                    joined = true;
                    break;
                }
            }
            if (!joined)
                merged.append(range_format{r.type, {offset, r.range.length, r.range.start_index}, r.data});
        }
        merged.sort();
        d_->formats = std::move(merged);
        d_->text += other.d_->text;
        return *this;
    }

    FString& FString::operator+=(const FStringView& view) { return *this += view.toFString(); }
    FString& FString::operator+=(const QString& s) { d_->text += s; return *this; }
    FString& FString::operator+=(QStringView s) { d_->text += s; return *this; }
    FString& FString::operator+=(QChar c) { d_->text += c; return *this; }

    FString& FString::insert(qsizetype position, QStringView s)
    {
        d_->formats.on_text_inserted(i32(position), i32(s.size()));
        d_->text.insert(position, s);
        return *this;
    }

    FString& FString::insert(qsizetype position, QChar c)
    {
        d_->formats.on_text_inserted(i32(position), 1);
        d_->text.insert(position, c);
        return *this;
    }

    FString& FString::remove(qsizetype position, qsizetype count)
    {
        if (position < 0)
            return *this;
        d_->formats.on_text_removed(i32(position + count), i32(count));
        d_->text.remove(position, count);
        return *this;
    }

    FString& FString::replace(qsizetype position, qsizetype count, QStringView s)
    {
        const qsizetype size = d_->text.size();
        if (size_t(position) > size_t(size) || count < 0)
            return *this;
        const qsizetype n = std::min(count, size - position);
        const qsizetype m = s.size();
        d_->text.replace(position, n, s.toString());
        if (m > n)
            d_->formats.on_text_inserted(i32(position + n), i32(m - n));
        else if (m < n)
            d_->formats.on_text_removed(i32(position + n - m), i32(n - m));
        return *this;
    }

    FString& FString::replace(QChar before, QChar after)
    {
        d_->text.replace(before, after);
        return *this;
    }

    void FString::chop(qsizetype count)
    {
        const qsizetype m = std::clamp<qsizetype>(count, 0, d_->text.size());
        d_->formats.clamp(i32(d_->text.size() - m));
        d_->text.chop(m);
    }

    void FString::clear()
    {
        d_->text.clear();
        d_->formats = {};
    }

    void FString::setFormats(const format_list& formats)
    {
        d_->formats = formats;
        d_->formats.clamp(i32(d_->text.size()));
    }

    void FString::addFormat(format_type type, std::optional<std::string> data)
    {
        d_->formats.append(range_format{type, {0, i32(d_->text.size()), 1}, std::move(data)});
        d_->formats.clamp(i32(d_->text.size()));
    }

    void FString::setFormat(format_type type)
    {
        d_->formats.set_range(range_format{type, {0, i32(d_->text.size()), 1}, std::nullopt});
        d_->formats.clamp(i32(d_->text.size()));
    }

    void FString::removeMentionFormats()
    {
        d_->formats.remove_types([](format_type t) { return t == format_type::mention; });
    }

    void FString::removeBlockFormats()
    {
        d_->formats.remove_types([](format_type t)
        {
            const auto v = std::uint32_t(t);
            const bool singleBit = (v & (v - 1)) == 0;
            return !(v == 0 || (singleBit && (v & inlineTypesMask) == v));
        });
    }

    // Views

    FStringView::FStringView() : data_(FString::emptyString().d_) {}

    FStringView::FStringView(const FString& string, qsizetype start, qsizetype size)
        : data_(string.d_)
    {
        if (size == -1)
            size = string.size() - start;
        if (isValid(*string.d_, start, size))
        {
            start_ = int32_t(start);
            size_ = int32_t(size);
        }
    }

    bool FStringView::isValid(const FString::SharedData& data, qsizetype start, qsizetype size)
    {
        return start >= 0 && size >= 0 && start + size <= data.text.size();
    }

    std::shared_ptr<FString::SharedData> FStringView::lock() const
    {
        if (auto d = data_.lock())
            return d;
        data_ = FString::emptyString().d_;
        start_ = 0;
        size_ = 0;
        return FString::emptyString().d_;
    }

    FStringView FStringView::wholeView() const
    {
        FStringView v;
        const auto d = lock();
        v.data_ = d;
        v.size_ = i32(d->text.size());
        return v;
    }

    QStringView FStringView::string() const
    {
        const auto d = lock();
        if (qsizetype(start_) + size_ > d->text.size())
            return {};
        // The text outlives this call: it is held by its FString (or the static empty one).
        return QStringView(d->text).mid(start_, size_);
    }

    core::data::format_list FStringView::formats() const
    {
        const auto d = lock();
        format_list result;
        const int64_t vs = start_;
        const int64_t ve = vs + size_;
        for (const auto& r : d->formats)
        {
            const int64_t a = std::max<int64_t>(vs, r.range.offset);
            const int64_t b = std::min<int64_t>(ve, int64_t(r.range.offset) + r.range.length);
            if (b - a > 0)
                result.append(range_format{r.type, {int32_t(a - vs), int32_t(b - a), r.range.start_index}, r.data});
        }
        return result;
    }

    FString FStringView::toFString() const
    {
        return FString(toString(), formats());
    }

    bool FStringView::isEmpty() const
    {
        const auto d = lock();
        return size_ == 0 || d->text.isEmpty();
    }

    QChar FStringView::at(qsizetype i) const
    {
        return lock()->text.at(start_ + i);
    }

    bool FStringView::hasFormats() const
    {
        return !formats().empty();
    }

    bool FStringView::containsFormat(format_type type) const
    {
        const auto list = formats();
        return std::any_of(list.begin(), list.end(), [type](const range_format& r) { return r.type == type; });
    }

    bool FStringView::isWhollyFormatted(std::uint32_t mask) const
    {
        const auto d = lock();
        const int64_t vs = start_;
        const int64_t ve = vs + size_;
        for (const auto& r : d->formats)
        {
            if (!coveredBy(r.type, mask))
                continue;
            const int64_t a = std::max<int64_t>(vs, r.range.offset);
            const int64_t b = std::min<int64_t>(ve, int64_t(r.range.offset) + r.range.length);
            if (size_ == 0 || b - a == size_)
                return true;
        }
        return false;
    }

    text_range FStringView::rangeOf(QStringView s) const
    {
        const auto position = string().indexOf(s);
        if (position < 0)
            return {0, 0, 1};
        return {i32(start_ + position), i32(s.size()), 1};
    }

    FStringView FStringView::mid(qsizetype position, qsizetype count) const
    {
        FStringView v;
        const auto d = lock();
        v.data_ = d;
        const qsizetype a = std::clamp<qsizetype>(position, 0, size_);
        const qsizetype b = std::min<qsizetype>(size_, position + count);
        if (b > a && isValid(*d, start_ + a, b - a))
        {
            v.start_ = i32(start_ + a);
            v.size_ = i32(b - a);
        }
        return v;
    }

    FStringView FStringView::mid(qsizetype position) const
    {
        return mid(position, size_);
    }

    FStringView FStringView::trimmed() const
    {
        const QStringView s = string();
        qsizetype first = 0;
        qsizetype last = s.size();
        while (first < last && s.at(first).isSpace())
            ++first;
        while (last > first && s.at(last - 1).isSpace())
            --last;
        FStringView v;
        v.data_ = lock();
        if (first == last)
        {
            v.start_ = i32(start_ + size_);
            v.size_ = 0;
            return v;
        }
        v.start_ = i32(start_ + first);
        v.size_ = i32(last - first);
        return v;
    }

    void FStringView::chop(qsizetype count)
    {
        size_ -= i32(std::clamp<qsizetype>(count, 0, size_));
    }

    bool FStringView::tryToAppend(FStringView other)
    {
        if (isEmpty())
        {
            data_ = other.lock();
            start_ = other.start_;
            size_ = other.size_;
            return true;
        }
        if (other.isEmpty())
            return true;
        const auto mine = lock();
        const auto theirs = other.lock();
        if (mine->text != theirs->text)
            return false;
        qsizetype position = qsizetype(start_) + size_;
        while (position < other.start_ && position < mine->text.size())
        {
            const QChar c = mine->text.at(position);
            if (c != u' ' && c != u'\n' && c != u'\r')
                break;
            ++position;
        }
        if (position != other.start_)
            return false;
        size_ = other.start_ + other.size_ - start_;
        return true;
    }

    bool FStringView::tryToAppend(QChar c)
    {
        const auto d = lock();
        const qsizetype end = qsizetype(start_) + size_;
        if (end < d->text.size() && d->text.at(end) == c)
        {
            ++size_;
            return true;
        }
        return false;
    }

    bool FStringView::tryToAppend(QStringView s)
    {
        const auto d = lock();
        const qsizetype end = qsizetype(start_) + size_;
        if (end <= d->text.size() && QStringView(d->text).mid(end).startsWith(s))
        {
            size_ += i32(s.size());
            return true;
        }
        return false;
    }

    void FStringView::setListStartIndex(int32_t startIndex)
    {
        if (!containsFormat(format_type::ordered_list))
            return;
        lock()->formats.set_ordered_list_start(startIndex);
    }

    FString FStringView::replaceByString(QStringView s, bool keepMentions) const
    {
        format_list result;
        for (const auto& r : formats())
        {
            if (r.range.offset != 0 || r.range.length != size_)
                continue;
            if (r.type == format_type::mention)
            {
                if (!keepMentions)
                    continue;
                result.append(range_format{r.type, {0, i32(s.size()), r.range.start_index}, toString().toStdString()});
                continue;
            }
            result.append(range_format{r.type, {0, i32(s.size()), r.range.start_index}, r.data});
        }
        result.sort();
        return FString(s.toString(), result);
    }

    // Builder

    void FStringBuilder::append(const FString& s)
    {
        if (s.isEmpty())
            return;
        size_ += i32(s.size());
        pieces_.emplace_back(s);
    }

    void FStringBuilder::append(FStringView v)
    {
        if (v.size() == 0)
            return;
        size_ += i32(v.size());
        pieces_.emplace_back(v);
    }

    void FStringBuilder::append(const QString& s)
    {
        if (s.isEmpty())
            return;
        size_ += i32(s.size());
        pieces_.emplace_back(s);
    }

    void FStringBuilder::append(QStringView s)
    {
        if (s.isEmpty())
            return;
        size_ += i32(s.size());
        pieces_.emplace_back(s);
    }

    FString FStringBuilder::finalize(bool skipRepeatedMentions) const
    {
        FString result;
        std::string lastMention;
        for (const auto& piece : pieces_)
        {
            if (const auto s = std::get_if<QString>(&piece))
            {
                result += *s;
            }
            else if (const auto sv = std::get_if<QStringView>(&piece))
            {
                result += *sv;
            }
            else if (const auto v = std::get_if<FStringView>(&piece))
            {
                result += v->toFString();
            }
            else if (const auto f = std::get_if<FString>(&piece))
            {
                if (!skipRepeatedMentions)
                {
                    result += *f;
                    continue;
                }
                std::optional<std::string> whole;
                for (const auto& r : f->formats())
                {
                    if (r.type == format_type::mention && r.range.length == f->size() && r.data)
                    {
                        whole = r.data;
                        break;
                    }
                }
                const bool repeated = whole && !whole->empty() && *whole == lastMention;
                if (!repeated)
                    result += *f;
                lastMention = whole.value_or(std::string());
            }
        }
        return result;
    }

    QDebug operator<<(QDebug dbg, const FString& s)
    {
        rapidjson::Document doc;
        const rapidjson::Value json = core::tools::serialize_formatted_text(s.formats(), doc.GetAllocator());
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        json.Accept(writer);
        QDebugStateSaver saver(dbg);
        dbg.noquote() << QStringLiteral("string: %1").arg(s.string()) << QStringLiteral("format: %1").arg(QString::fromUtf8(buffer.GetString()));
        return dbg;
    }
}

QDebug operator<<(QDebug dbg, core::data::format_type type)
{
    QDebugStateSaver saver(dbg);
    const auto name = core::data::format_type_name(type);
    dbg.noquote() << QString::fromUtf8(name.data(), qsizetype(name.size()));
    return dbg;
}
