// Lays out and draws 1,000 formatted message texts with the text engine and, in the same run,
// with QTextDocument doing the same layout and drawing; reports the engine's time ratio.
#include "gui/bench/bench_application.h"
#include "gui/textrendering/text_unit.h"

#include <benchmark/benchmark.h>

#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QTextCharFormat>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>

#include <ctime>
#include <vector>

using core::data::format_type;
using core::data::range_format;

namespace
{
    constexpr int messageCount = 1000;
    constexpr int width = 420;

    QFont textFont()
    {
        QFont f(QStringLiteral("Noto Sans"));
        f.setPixelSize(15);
        return f;
    }

    // Message-like texts: plain words, bold and italic runs, a link, a mention and emoji.
    std::vector<Data::FString> messages()
    {
        std::vector<Data::FString> result;
        result.reserve(messageCount);
        const QString words[] = {QStringLiteral("meeting"), QStringLiteral("tomorrow"), QStringLiteral("the"), QStringLiteral("report"),
                                 QStringLiteral("is"), QStringLiteral("ready,"), QStringLiteral("please"), QStringLiteral("check"),
                                 QStringLiteral("and"), QStringLiteral("reply"), QStringLiteral("soon.")};
        for (int i = 0; i < messageCount; ++i)
        {
            QString text;
            const int n = 8 + i % 30;
            for (int k = 0; k < n; ++k)
                text += words[(i + k * 7) % std::size(words)] + u' ';
            const int linkAt = int(text.size());
            text += QStringLiteral("https://example.com/docs/%1 ").arg(i);
            text += QStringLiteral("\U0001F600 thanks @nick");
            core::data::format_list formats;
            formats.append(range_format{format_type::bold, {0, 7}});
            formats.append(range_format{format_type::italic, {8, 9}});
            if (i % 3 == 0)
                formats.append(range_format{format_type::link, {linkAt, 26}, std::string("https://example.com")});
            result.emplace_back(text, formats);
        }
        return result;
    }

    void layoutWithEngine(const std::vector<Data::FString>& texts, QPainter& painter)
    {
        Ui::TextRendering::TextUnit::InitializeParameters params(textFont(), QColor(Qt::black));
        for (const auto& t : texts)
        {
            auto unit = Ui::TextRendering::makeTextUnit(t);
            unit->init(params);
            const int h = unit->getHeight(width);
            unit->setOffsets(0, 0);
            unit->draw(&painter);
            benchmark::DoNotOptimize(h);
        }
    }

    void applyFormats(QTextDocument& doc, const Data::FString& t)
    {
        QTextCursor cursor(&doc);
        for (const auto& r : t.formats())
        {
            cursor.setPosition(r.range.offset);
            cursor.setPosition(r.range.offset + r.range.length, QTextCursor::KeepAnchor);
            QTextCharFormat f;
            if (r.type == format_type::bold)
                f.setFontWeight(QFont::Bold);
            else if (r.type == format_type::italic)
                f.setFontItalic(true);
            else if (r.type == format_type::link)
            {
                f.setAnchor(true);
                f.setAnchorHref(QString::fromStdString(r.data.value_or(std::string())));
                f.setFontUnderline(true);
            }
            cursor.mergeCharFormat(f);
        }
    }

    void layoutWithTextDocument(const std::vector<Data::FString>& texts, QPainter& painter)
    {
        for (const auto& t : texts)
        {
            QTextDocument doc;
            doc.setDefaultFont(textFont());
            doc.setDocumentMargin(0);
            doc.setPlainText(t.string());
            applyFormats(doc, t);
            doc.setTextWidth(width);
            const auto h = doc.size().height();
            doc.drawContents(&painter);
            benchmark::DoNotOptimize(h);
        }
    }

    double threadSeconds()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
    }

    // CPU time of this thread, so that other work on a shared machine does not tilt the ratio.
    template <typename F>
    double timed(F f)
    {
        const double start = threadSeconds();
        f();
        return threadSeconds() - start;
    }
}

static void BM_TextUnitLayoutAndDraw(benchmark::State& state)
{
    benchApplication();
    const auto texts = messages();
    QImage image(width, 400, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
    {
        QPainter painter(&image);
        layoutWithEngine(texts, painter);
    }
    state.SetItemsProcessed(state.iterations() * messageCount);
}
BENCHMARK(BM_TextUnitLayoutAndDraw)->Unit(benchmark::kMillisecond);

static void BM_TextDocumentLayoutAndDraw(benchmark::State& state)
{
    benchApplication();
    const auto texts = messages();
    QImage image(width, 400, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
    {
        QPainter painter(&image);
        layoutWithTextDocument(texts, painter);
    }
    state.SetItemsProcessed(state.iterations() * messageCount);
}
BENCHMARK(BM_TextDocumentLayoutAndDraw)->Unit(benchmark::kMillisecond);

// Both in each iteration; "ratio" is the engine's time over QTextDocument's (at most 1 is the aim).
static void BM_TextUnitVsTextDocumentRatio(benchmark::State& state)
{
    benchApplication();
    const auto texts = messages();
    QImage image(width, 400, QImage::Format_ARGB32_Premultiplied);
    double engine = 0;
    double document = 0;
    for (auto _ : state)
    {
        QPainter painter(&image);
        engine += timed([&]() { layoutWithEngine(texts, painter); });
        document += timed([&]() { layoutWithTextDocument(texts, painter); });
    }
    state.counters["ratio"] = document > 0 ? engine / document : 0;
}
BENCHMARK(BM_TextUnitVsTextDocumentRatio)->Unit(benchmark::kMillisecond)->Iterations(5);
